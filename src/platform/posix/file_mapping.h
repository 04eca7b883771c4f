#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace quorvant::platform {

// An open file descriptor, closed with the object.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A shared mapping of the first `size` bytes of an open file, unmapped with
// the object.
class FileMapping {
 public:
  // Throws std::system_error when the system refuses.
  FileMapping(int fd, std::size_t size, bool writable);
  ~FileMapping();
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&&) = delete;

  std::span<std::byte> bytes() const { return {address_, size_}; }

 private:
  std::byte* address_;
  std::size_t size_;
};

}  // namespace quorvant::platform
