#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/posix/file_descriptor.h"

namespace quorvant::platform {

namespace {

std::string shown(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(FileDescriptor file, std::filesystem::path path)
      : file_(std::move(file)), path_(std::move(path)) {}

  void write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) fail("write");
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
  }

  void sync() override {
    if (::fsync(file_.get()) != 0) fail("sync");
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("cannot ") + what + " " + shown(path_) + ": " +
                             std::strerror(errno));
  }

  FileDescriptor file_;
  std::filesystem::path path_;
};

}  // namespace

std::unique_ptr<OutputFile> create_new_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return nullptr;
    throw std::runtime_error("cannot create " + shown(path) + ": " + std::strerror(errno));
  }
  return std::make_unique<PosixOutputFile>(FileDescriptor(fd), path);
}

}  // namespace quorvant::platform
