#include "status_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view kRequest = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// An event loop's set of the calling thread, as wrk and browsers keep one.
class WaitSet {
 public:
  WaitSet() : fd_(::epoll_create1(EPOLL_CLOEXEC)) {}
  ~WaitSet() { ::close(fd_); }
  WaitSet(const WaitSet&) = delete;
  WaitSet& operator=(const WaitSet&) = delete;

  // Waits until `fd` is ready for `events`; its first wait adds it to the set.
  void wait_for(int fd, std::uint32_t events, bool first) {
    epoll_event wanted{};
    wanted.events = events;
    wanted.data.fd = fd;
    ::epoll_ctl(fd_, first ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &wanted);
    epoll_event ready{};
    while (::epoll_wait(fd_, &ready, 1, -1) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
};

// Connects, sends the request and reads the answer to the end with blocking calls.
bool exchange_blocking(int fd, const sockaddr_in& address, std::string& answer) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return false;
  }
  ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
  char buffer[64 * 1024];
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  return true;
}

// As wrk and browsers do: connect without blocking, wait until writable,
// check the connect's outcome, wait for writability again in the next turn
// of the event loop, send; then read each time the socket is readable, to
// the end.
bool exchange_nonblocking(int fd, const sockaddr_in& address, std::string& answer) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    return false;
  }
  thread_local WaitSet waits;
  waits.wait_for(fd, EPOLLOUT, true);
  int failure = 0;
  socklen_t length = sizeof failure;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
    return false;
  }
  // The write is the next turn of the loop, as in wrk and browsers, whose
  // "connected" callback only arms the writer.
  waits.wait_for(fd, EPOLLOUT, false);
  ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      answer.append(buffer, got);
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waits.wait_for(fd, EPOLLIN, false);
    } else {
      return true;
    }
  }
}

}  // namespace

sockaddr_in loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port and address go into the structure in network byte order.
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

const char* style_name(ConnectStyle style) {
  return style == ConnectStyle::blocking ? "blocking client" : "non-blocking client";
}

std::string get_status(unsigned short port, ConnectStyle style) {
  const bool blocking = style == ConnectStyle::blocking;
  const int fd = ::socket(AF_INET, blocking ? SOCK_STREAM : SOCK_STREAM | SOCK_NONBLOCK, 0);
  const sockaddr_in address = loopback(port);
  std::string answer;
  const bool connected =
      blocking ? exchange_blocking(fd, address, answer) : exchange_nonblocking(fd, address, answer);
  ::close(fd);
  if (!connected) throw std::runtime_error("connect failed");
  return answer;
}
