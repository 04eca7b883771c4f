/*
 * Maps a file on construction and unmaps it on destruction, with a null address marking an object
 * whose mapping has moved elsewhere.
 */
#include "platform/posix/file_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvant::platform {

FileMapping::FileMapping(int fd, std::size_t size, bool writable) : address_(nullptr), size_(size) {
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* address = ::mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
  // mmap reports failure as MAP_FAILED, not null; throwing here means no object exists, so the
  // destructor never passes that value to munmap.
  if (address == MAP_FAILED) {
    throw std::system_error(errno, std::generic_category(), "cannot map the telemetry file");
  }
  address_ = static_cast<std::byte*>(address);
}

FileMapping::~FileMapping() {
  if (address_ != nullptr) ::munmap(address_, size_);
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

}  // namespace quorvant::platform
