/*
 * Keeps files as shared strings in a map, with one mutex over all state. create_new() gives out a
 * File that shares its string with the map; the File's writes come back to
 * MemoryFileFolder::write(), which applies stall, failure and disk limit in that order. Whether an
 * open File is still in the folder is told by comparing string pointers as well as names. Handle
 * forwards the folder interface to the same object. File and Handle hold plain references, so the
 * folder must outlive them.
 */
#include "memory_file_folder.h"

#include <algorithm>
#include <stdexcept>

namespace quorvant::testing {

class MemoryFileFolder::File final : public platform::OutputFile {
 public:
  File(MemoryFileFolder& folder, std::string name, std::shared_ptr<std::string> data)
      : folder_(folder), name_(std::move(name)), data_(std::move(data)) {}
  void write(std::span<const std::byte> bytes) override { folder_.write(name_, data_, bytes); }
  // An empty write adds no bytes, but it waits in a stall and throws on a failing disk just as a
  // full one does.
  void sync() override { folder_.write(name_, data_, {}); }
  bool unlinked() const override { return !folder_.linked(name_, data_); }

 private:
  MemoryFileFolder& folder_;
  std::string name_;
  std::shared_ptr<std::string> data_;
};

class MemoryFileFolder::Handle final : public platform::FileFolder {
 public:
  explicit Handle(MemoryFileFolder& folder) : folder_(folder) {}
  std::unique_ptr<platform::OutputFile> create_new(const std::string& name) override {
    return folder_.create_new(name);
  }
  std::vector<platform::FolderFile> files() override { return folder_.files(); }
  bool remove(const std::string& name) override { return folder_.remove(name); }
  bool make_if_missing() override { return folder_.make_if_missing(); }
  std::optional<platform::DiskSpace> space() override { return folder_.space(); }

 private:
  MemoryFileFolder& folder_;
};

std::unique_ptr<platform::FileFolder> MemoryFileFolder::handle() {
  return std::make_unique<Handle>(*this);
}

std::unique_ptr<platform::OutputFile> MemoryFileFolder::create_new(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (missing_) throw std::runtime_error("cannot create " + name + ": No such file or directory");
  if (fail_creates_) throw std::runtime_error("cannot create " + name + ": Permission denied");
  // A taken name is answered with nullptr, not an exception, and the existing file stays as it is.
  if (files_.contains(name)) return nullptr;
  auto data = std::make_shared<std::string>();
  files_[name] = data;
  return std::make_unique<File>(*this, name, std::move(data));
}

std::vector<platform::FolderFile> MemoryFileFolder::files() {
  std::lock_guard lock(mutex_);
  std::vector<platform::FolderFile> found;
  for (const auto& [name, bytes] : files_) found.push_back({name, size_locked(name, *bytes)});
  return found;
}

bool MemoryFileFolder::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Without this, a new file of the same name would be listed with the old claimed size.
  claimed_.erase(name);
  return files_.erase(name) > 0;
}

bool MemoryFileFolder::make_if_missing() {
  std::lock_guard lock(mutex_);
  if (!missing_) return false;
  missing_ = false;
  ++made_again_;
  return true;
}

std::optional<platform::DiskSpace> MemoryFileFolder::space() {
  std::lock_guard lock(mutex_);
  if (!disk_ || !space_told_) return std::nullopt;
  // put() does not check for room, so files may exceed the disk; the min keeps the unsigned
  // subtraction from wrapping. A total of 100, others of 60 and a file of 50 make 110, cut to 100,
  // so 0 is left.
  const std::uint64_t used = std::min(disk_->total, used_locked());
  return platform::DiskSpace{disk_->total - used, disk_->total};
}

void MemoryFileFolder::put(const std::string& name, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  // Either way a new string replaces the earlier one, so a File open under this name becomes
  // unlinked. A size of 65536 is held in full; 65537 leaves an empty string and a claimed size.
  if (size <= kMaxBytesHeld) {
    files_[name] = std::make_shared<std::string>(size, 'x');
    claimed_.erase(name);
  } else {
    files_[name] = std::make_shared<std::string>();
    claimed_[name] = size;
  }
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
  // Notified after the unlock, so that woken writers can take the mutex at once.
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

void MemoryFileFolder::set_disk(std::uint64_t total, std::uint64_t others, bool told) {
  std::lock_guard lock(mutex_);
  disk_ = platform::DiskSpace{others, total};
  space_told_ = told;
}

void MemoryFileFolder::remove_folder() {
  std::lock_guard lock(mutex_);
  // Open Files share ownership of their strings, so those stay valid after the map lets go of
  // them.
  files_.clear();
  claimed_.clear();
  missing_ = true;
}

int MemoryFileFolder::made_again() const {
  std::lock_guard lock(mutex_);
  return made_again_;
}

// The caller must hold mutex_, as for the other _locked methods: the mutex is not recursive, so
// these must not lock it again.
std::uint64_t MemoryFileFolder::used_locked() const {
  std::uint64_t used = disk_ ? disk_->available : 0;
  for (const auto& [name, bytes] : files_) used += size_locked(name, *bytes);
  return used;
}

std::uint64_t MemoryFileFolder::size_locked(const std::string& name,
                                            const std::string& bytes) const {
  const auto it = claimed_.find(name);
  return it == claimed_.end() ? bytes.size() : it->second;
}

bool MemoryFileFolder::linked(const std::string& name,
                              const std::shared_ptr<std::string>& data) const {
  std::lock_guard lock(mutex_);
  return linked_locked(name, data);
}

bool MemoryFileFolder::linked_locked(const std::string& name,
                                     const std::shared_ptr<std::string>& data) const {
  const auto it = files_.find(name);
  // A file removed and created again has the same name but another string, so the old File stays
  // unlinked.
  return it != files_.end() && it->second == data;
}

void MemoryFileFolder::write(const std::string& name, const std::shared_ptr<std::string>& data,
                             std::span<const std::byte> bytes) {
  std::unique_lock lock(mutex_);
  if (stalled_) {
    // Stalled syncs count here too, and the number is not lowered when they go on.
    ++stalled_writes_;
    // Waiting gives up the mutex, so release() and other calls get through. The checks below come
    // after it and thus see what changed meanwhile, such as a removed file.
    released_.wait(lock, [&] { return !stalled_; });
  }
  if (fail_writes_) throw std::runtime_error("cannot write " + name + ": Input/output error");
  // An unlinked file still takes writes (they are lost), as on Linux.
  const bool counted = linked_locked(name, data);
  // With a total of 100, others of 60 and files of 30, 10 more bytes fit and 11 throw. A refused
  // write adds nothing, not even the part that would fit.
  if (counted && disk_ && used_locked() + bytes.size() > disk_->total) {
    throw platform::DiskFullError("cannot write " + name + ": No space left on device");
  }
  data->append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace quorvant::testing
