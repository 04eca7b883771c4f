#pragma once

#include <cstddef>
#include <span>

namespace quorvant::platform {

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
