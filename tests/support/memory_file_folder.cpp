#include "memory_file_folder.h"

#include <stdexcept>

namespace quorvant::testing {

class MemoryFileFolder::File final : public platform::OutputFile {
 public:
  File(MemoryFileFolder& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  void write(std::span<const std::byte> bytes) override { folder_.write(name_, bytes); }
  void sync() override { folder_.write(name_, {}); }

 private:
  MemoryFileFolder& folder_;
  std::string name_;
};

class MemoryFileFolder::Handle final : public platform::FileFolder {
 public:
  explicit Handle(MemoryFileFolder& folder) : folder_(folder) {}
  std::unique_ptr<platform::OutputFile> create_new(const std::string& name) override {
    return folder_.create_new(name);
  }
  std::vector<platform::FolderFile> files() override { return folder_.files(); }
  bool remove(const std::string& name) override { return folder_.remove(name); }

 private:
  MemoryFileFolder& folder_;
};

std::unique_ptr<platform::FileFolder> MemoryFileFolder::handle() {
  return std::make_unique<Handle>(*this);
}

std::unique_ptr<platform::OutputFile> MemoryFileFolder::create_new(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (fail_creates_)
    throw std::runtime_error("cannot create " + name + ": No space left on device");
  if (files_.contains(name)) return nullptr;
  files_[name] = std::make_shared<std::string>();
  return std::make_unique<File>(*this, name);
}

std::vector<platform::FolderFile> MemoryFileFolder::files() {
  std::lock_guard lock(mutex_);
  std::vector<platform::FolderFile> found;
  for (const auto& [name, bytes] : files_) found.push_back({name, bytes->size()});
  return found;
}

bool MemoryFileFolder::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  return files_.erase(name) > 0;
}

void MemoryFileFolder::put(const std::string& name, std::size_t size) {
  std::lock_guard lock(mutex_);
  files_[name] = std::make_shared<std::string>(size, 'x');
}

std::string MemoryFileFolder::bytes(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(name);
  return it == files_.end() ? std::string() : *it->second;
}

std::vector<std::string> MemoryFileFolder::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& entry : files_) names.push_back(entry.first);
  return names;
}

void MemoryFileFolder::stall() {
  std::lock_guard lock(mutex_);
  stalled_ = true;
}

void MemoryFileFolder::release() {
  {
    std::lock_guard lock(mutex_);
    stalled_ = false;
  }
  released_.notify_all();
}

int MemoryFileFolder::stalled_writes() const {
  std::lock_guard lock(mutex_);
  return stalled_writes_;
}

void MemoryFileFolder::fail_writes(bool fail) {
  std::lock_guard lock(mutex_);
  fail_writes_ = fail;
}

void MemoryFileFolder::fail_creates(bool fail) {
  std::lock_guard lock(mutex_);
  fail_creates_ = fail;
}

void MemoryFileFolder::write(const std::string& name, std::span<const std::byte> bytes) {
  std::unique_lock lock(mutex_);
  if (stalled_) {
    ++stalled_writes_;
    released_.wait(lock, [&] { return !stalled_; });
  }
  if (fail_writes_) throw std::runtime_error("cannot write " + name + ": No space left on device");
  const auto it = files_.find(name);
  if (it == files_.end()) return;  // removed while open, as a file on Linux may be
  it->second->append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace quorvant::testing
