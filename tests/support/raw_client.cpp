#include "raw_client.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quorvant::testing {

// The few socket calls that differ between Winsock and POSIX. A Windows
// socket handle fits the header's int: handles keep 32 significant bits.
namespace {

#ifdef _WIN32
using SocketLength = int;
constexpr int kNoSignal = 0;
constexpr int kShutWrite = SD_SEND;

int open_socket() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return -1;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
void close_socket(int fd) {
  ::closesocket(static_cast<SOCKET>(fd));
}
void set_timeouts(int fd) {
  const DWORD milliseconds = 5000;
  const auto* value = reinterpret_cast<const char*>(&milliseconds);
  ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_RCVTIMEO, value, sizeof milliseconds);
  ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_SNDTIMEO, value, sizeof milliseconds);
}
void set_receive_buffer(int fd, int bytes) {
  const auto* value = reinterpret_cast<const char*>(&bytes);
  ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_RCVBUF, value, sizeof bytes);
}
void set_no_delay(int fd) {
  const BOOL on = TRUE;
  ::setsockopt(static_cast<SOCKET>(fd), IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&on), sizeof on);
}
std::string last_error() {
  return "Winsock error " + std::to_string(WSAGetLastError());
}
bool interrupted() {
  return false;
}
#else
using SocketLength = socklen_t;
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutWrite = SHUT_WR;

int open_socket() {
  return ::socket(AF_INET, SOCK_STREAM, 0);
}
void close_socket(int fd) {
  ::close(fd);
}
void set_timeouts(int fd) {
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}
void set_receive_buffer(int fd, int bytes) {
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}
void set_no_delay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}
std::string last_error() {
  return std::strerror(errno);
}
bool interrupted() {
  return errno == EINTR;
}
#endif

// Long enough for the server to have taken the connection, or what came before.
constexpr auto kCutPause = std::chrono::milliseconds(20);

}  // namespace

const char* cut_name(Cut cut) {
  switch (cut) {
    case Cut::whole_before_accept:
      return "whole before the accept";
    case Cut::whole_after_pause:
      return "whole after a pause";
    case Cut::in_pieces:
      return "in pieces";
  }
  return "?";
}

RawClient::RawClient(unsigned short port, int receive_buffer) {
  fd_ = open_socket();
  if (fd_ < 0) throw std::runtime_error("socket failed");
  set_timeouts(fd_);
  // Set before connecting, because the TCP window scale is settled from the buffer size during the
  // handshake.
  if (receive_buffer > 0) set_receive_buffer(fd_, receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), SocketLength{sizeof address}) != 0) {
    // The text is taken first because closing may overwrite the error code. The socket is closed
    // here since the destructor does not run when the constructor throws.
    const std::string error = last_error();
    close_socket(fd_);
    throw std::runtime_error("connect failed: " + error);
  }
}

RawClient::~RawClient() {
  close_socket(fd_);
}

void RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto sent = ::send(fd_, bytes.data(), static_cast<int>(bytes.size()), kNoSignal);
    if (sent <= 0) throw std::runtime_error("send failed: " + last_error());
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void RawClient::send(std::string_view bytes, Cut cut) {
  if (cut == Cut::whole_before_accept) return send(bytes);
  std::this_thread::sleep_for(kCutPause);
  if (cut == Cut::whole_after_pause) return send(bytes);
  set_no_delay(fd_);  // each piece leaves as its own segment
  const std::size_t third = (bytes.size() + 2) / 3;
  for (std::size_t at = 0; at < bytes.size(); at += third) {
    if (at > 0) std::this_thread::sleep_for(kCutPause);
    send(bytes.substr(at, third));
  }
}

void RawClient::close_sending() {
  ::shutdown(fd_, kShutWrite);
}

std::string RawClient::read_until(std::string_view marker) {
  char buffer[16 * 1024];
  for (;;) {
    if (const auto found = pending_.find(marker); found != std::string::npos) {
      std::string got = pending_.substr(0, found + marker.size());
      pending_.erase(0, found + marker.size());
      return got;
    }
    const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got == 0) throw std::runtime_error("closed before the marker");
    if (got < 0) {
      if (interrupted()) continue;
      throw std::runtime_error("recv failed: " + last_error());
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string RawClient::read_to_close() {
  std::string received = std::exchange(pending_, {});
  char buffer[16 * 1024];
  for (;;) {
    const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got == 0) return received;
    if (got < 0) {
      if (interrupted()) continue;
      throw std::runtime_error("recv failed: " + last_error());
    }
    received.append(buffer, static_cast<std::size_t>(got));
  }
}

// Needs a server that closes the connection after answering; one that keeps it open makes the read
// time out and throw.
std::string round_trip(unsigned short port, std::string_view request) {
  RawClient client(port);
  client.send(request);
  return client.read_to_close();
}

std::string round_trip(unsigned short port, std::string_view request, Cut cut) {
  RawClient client(port);
  client.send(request, cut);
  return client.read_to_close();
}

std::vector<std::string> RawAnswer::header_names() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) names.push_back(name);
  return names;
}

std::string RawAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Names are compared with case, and the first of several equal ones wins.
    if (key == name) return value;
  }
  return "";
}

RawAnswer split_answer(const std::string& raw) {
  RawAnswer answer;
  const auto head_end = raw.find("\r\n\r\n");
  // Without a blank line substr gets npos and takes the whole text as the head, leaving the body
  // empty.
  const std::string head = raw.substr(0, head_end);
  if (head_end != std::string::npos) answer.body = raw.substr(head_end + 4);
  std::size_t line_start = 0;
  // With the head "HTTP/1.1 200 OK\r\nA: b" (21 characters) lines start at 0 and 17; the next
  // start, 23, lies past the end and stops the loop. An empty head still gets one pass.
  for (bool first = true; line_start <= head.size(); first = false) {
    auto line_end = head.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string line = head.substr(line_start, line_end - line_start);
    if (first) {
      answer.status_line = line;
    } else if (const auto colon = line.find(": "); colon != std::string::npos) {
      answer.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    line_start = line_end + 2;
  }
  return answer;
}

std::string request_with_body(std::string_view method, std::string_view target,
                              std::string_view body) {
  return std::string(method) + " " + std::string(target) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + std::string(body);
}

}  // namespace quorvant::testing
