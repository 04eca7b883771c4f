/*
 * Creates a file that must not exist yet and appends to it in whole writes. Each write either
 * lands completely and advances the counted size, or is cut back to that size and throws. A full
 * disk or an exhausted quota gets its own exception type, so callers can tell it from other
 * errors.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

[[noreturn]] void throw_error(const std::string& what, int error) {
  const std::string text = what + ": " + std::strerror(error);
  if (error == ENOSPC || error == EDQUOT) throw DiskFullError(text);
  throw std::runtime_error(text);
}

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(FileDescriptor file, std::filesystem::path path)
      : file_(std::move(file)), path_(std::move(path)) {}

  void write(std::span<const std::byte> bytes) override {
    const std::size_t size = bytes.size();
    while (!bytes.empty()) {
      const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // Read before take_back, whose calls may change errno. A write of 0 bytes sets none and is
        // treated as a full disk.
        const int error = written < 0 ? errno : ENOSPC;
        take_back();
        fail("write", error);
      }
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    size_ += static_cast<off_t>(size);
  }

  void sync() override {
    if (::fsync(file_.get()) != 0) fail("sync", errno);
  }

  // True once the last name of the open file is gone: writes would still succeed, but no path
  // leads to them.
  bool unlinked() const override {
    struct stat info {};
    return ::fstat(file_.get(), &info) == 0 && info.st_nlink == 0;
  }

 private:
  // Cuts off what a failed write left, so the next one starts where it did.
  void take_back() {
    // With 100 bytes counted and 30 of a failed 50 written, the file shrinks from 130 to 100.
    // ftruncate does not move the write position, so without the seek the next write would leave a
    // gap of zeros.
    if (::ftruncate(file_.get(), size_) == 0) ::lseek(file_.get(), size_, SEEK_SET);
  }

  [[noreturn]] void fail(const char* what, int error) const {
    throw_error(std::string("cannot ") + what + " " + shown(path_), error);
  }

  FileDescriptor file_;
  std::filesystem::path path_;
  off_t size_ = 0;  // bytes of whole writes
};

}  // namespace

std::unique_ptr<OutputFile> create_new_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A taken name is an expected outcome, told by null rather than an exception.
    if (errno == EEXIST) return nullptr;
    throw_error("cannot create " + shown(path), errno);
  }
  return std::make_unique<PosixOutputFile>(FileDescriptor(fd), path);
}

}  // namespace quorvant::platform
