/*
 * Closes the owned descriptor on destruction and before a move assignment takes over another; a
 * negative number means nothing is owned.
 */
#include "platform/posix/file_descriptor.h"

#include <unistd.h>

namespace quorvant::platform {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

}  // namespace quorvant::platform
