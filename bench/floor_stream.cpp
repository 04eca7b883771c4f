/*
 * Serves a minimal event stream from one thread, as a baseline to measure other servers against.
 * The constructor binds and listens before it starts that thread, so the port is known once
 * construction ends. run() then repeats one turn: accept whoever waits, build one event, send it
 * to each client, sleep until the next 50 ms step. Client sockets stay local to run(); the owner
 * reaches the thread through the stop flag, the published allocation counter and the thread's CPU
 * clock.
 */
#include "floor_stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kHead =
    "HTTP/1.0 200 OK\r\nContent-Type: text/event-stream\r\n\r\nretry: 1000\n\n";

// `bytes` of event: the seq, then padding inside a string member.
std::string prebuilt_event(long long seq, std::size_t bytes) {
  std::string event = "data: {\"seq\": " + std::to_string(seq) + ", \"pad\": \"";
  const std::size_t tail = 4;  // "\"}" and the blank line
  // The test keeps the unsigned subtraction from wrapping: when `bytes` is too small, the event
  // goes out unpadded and longer than asked. For seq 2 the start takes 25 characters, so 100 bytes
  // need 71 of padding.
  if (event.size() + tail < bytes) event.append(bytes - event.size() - tail, 'x');
  event += "\"}\n\n";
  return event;
}

}  // namespace

FloorStream::FloorStream(std::size_t message_bytes) : message_bytes_(message_bytes) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address asks for port 0, so the kernel picks a free one and getsockname writes it
  // back into `address`.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 128) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("floor stream: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

FloorStream::~FloorStream() {
  // The join can wait out the rest of a 50 ms sleep. The listener is closed only afterwards,
  // because run() still accepts on it.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

double FloorStream::cpu_seconds() {
  clockid_t clock;
  timespec used{};
  if (::pthread_getcpuclockid(thread_.native_handle(), &clock) == 0) ::clock_gettime(clock, &used);
  return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

std::uint64_t FloorStream::allocations() const {
  const auto* counted = allocations_.load();
  return counted != nullptr ? counted->load() : 0;
}

void FloorStream::run() {
  allocations_ = &quorvant::testing::thread_allocations();
  std::vector<int> clients;
  auto next = std::chrono::steady_clock::now();
  for (long long seq = 2; !stopping_; ++seq) {
    for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
      clients.push_back(fd);
      ::send(fd, kHead.data(), kHead.size(), MSG_NOSIGNAL);
    }
    const std::string event = prebuilt_event(seq, message_bytes_);
    for (const int fd : clients) ::send(fd, event.data(), event.size(), MSG_NOSIGNAL);
    // Counting from the previous due time, not from now, keeps the work of a turn from adding to
    // the period.
    next += std::chrono::milliseconds(50);
    std::this_thread::sleep_until(next);
  }
  for (const int fd : clients) ::close(fd);
}
