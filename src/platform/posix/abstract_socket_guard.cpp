#include "platform/posix/abstract_socket_guard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

AbstractSocketGuard::~AbstractSocketGuard() {
  // The daemon keeps its guard until the process ends; tests drop theirs.
  if (socket_ >= 0) ::close(socket_);
}

InstanceCheck AbstractSocketGuard::check_single_instance() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return InstanceCheck::no_guard;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(name_.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name_.data(), length);  // sun_path[0] = 0: abstract
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EADDRINUSE ? InstanceCheck::already_running : InstanceCheck::null_handle;
  }
  socket_ = fd;
  return InstanceCheck::held;
}
