#include "platform/posix/abstract_socket_guard.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace quorvant::platform {

namespace {

// The address of `name` in the abstract namespace, and its length.
socklen_t abstract_address(const std::string& name, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] = 0: abstract
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Only the daemon's own user (or root) may stop it.
bool may_stop(int connection) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == 0 || peer.uid == ::getuid();
}

}  // namespace

AbstractSocketGuard::~AbstractSocketGuard() {
  // The daemon keeps its guard until the process ends; tests drop theirs.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);  // ends a blocked accept
  if (listener_.joinable()) listener_.join();
  for (int asker : askers_) ::close(asker);
  if (socket_ >= 0) ::close(socket_);
}

InstanceCheck AbstractSocketGuard::check_single_instance() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return InstanceCheck::no_guard;
  sockaddr_un address;
  const socklen_t size = abstract_address(name_, address);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EADDRINUSE ? InstanceCheck::already_running : InstanceCheck::null_handle;
  }
  // Listening from the start queues a stop request made before anyone answers.
  ::listen(fd, 4);
  socket_ = fd;
  return InstanceCheck::held;
}

void AbstractSocketGuard::listen_for_stop(StopSignal& stop) {
  if (socket_ < 0 || listener_.joinable()) return;
  listener_ = std::thread([this, &stop] { answer_stop_requests(stop); });
}

void AbstractSocketGuard::answer_stop_requests(StopSignal& stop) {
  while (true) {
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the guard is going
    }
    if (!may_stop(connection)) {
      ::close(connection);
      continue;
    }
    askers_.push_back(connection);
    // The byte goes first: once raised, the daemon may end before this thread
    // runs again, and an end without the byte reads as a refusal.
    const char accepted = 'S';
    (void)::send(connection, &accepted, 1, MSG_NOSIGNAL);
    stop.raise();
  }
}

StopRequest request_stop_of(const std::string& name, std::chrono::milliseconds patience) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return StopRequest::refused;
  sockaddr_un address;
  const socklen_t size = abstract_address(name, address);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    const int error = errno;
    ::close(fd);
    return error == ECONNREFUSED || error == ENOENT ? StopRequest::not_running
                                                    : StopRequest::refused;
  }
  // One byte says the request was taken; the end of the connection then says
  // the daemon's process has ended. An end without the byte is a refusal.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool accepted = false;
  StopRequest outcome = StopRequest::still_running;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char byte;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got == 1 && !accepted) {
      accepted = true;
      continue;
    }
    outcome = accepted ? StopRequest::stopped : StopRequest::refused;
    break;
  }
  ::close(fd);
  return outcome;
}

}  // namespace quorvant::platform
