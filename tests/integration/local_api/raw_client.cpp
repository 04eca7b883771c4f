/*
 * A bare TCP client for the tests, with helpers that build a request and take an answer apart.
 * round_trip opens a connection, sends the request and reads until the server closes, so the close
 * itself marks the end of an answer. split_answer then cuts that text into status line, headers
 * and body for comparison. Socket failures are thrown as std::runtime_error, and the destructor
 * closes the descriptor.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

RawClient::RawClient(unsigned short port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  // Five seconds and no microseconds: a blocked send or receive then fails, so a server that never
  // answers fails the test instead of hanging it.
  timeval timeout{5, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
  }
}

RawClient::~RawClient() {
  ::close(fd_);
}

void RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the whole test process; this way it is an error that can be thrown.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void RawClient::close_sending() {
  ::shutdown(fd_, SHUT_WR);
}

std::string RawClient::read_to_close() {
  std::string received;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    // Zero bytes mean the server closed in order; a reset shows up as a negative result and
    // throws.
    if (got == 0) return received;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("recv failed: ") + std::strerror(errno));
    }
    received.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string round_trip(unsigned short port, std::string_view request) {
  RawClient client(port);
  client.send(request);
  return client.read_to_close();
}

std::vector<std::string> RawAnswer::header_names() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) names.push_back(name);
  return names;
}

std::string RawAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "";
}

RawAnswer split_answer(const std::string& raw) {
  RawAnswer answer;
  const auto head_end = raw.find("\r\n\r\n");
  // Without a blank line head_end is npos, so the whole text counts as head and the body stays
  // empty.
  const std::string head = raw.substr(0, head_end);
  if (head_end != std::string::npos) answer.body = raw.substr(head_end + 4);
  std::size_t line_start = 0;
  for (bool first = true; line_start <= head.size(); first = false) {
    auto line_end = head.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string line = head.substr(line_start, line_end - line_start);
    if (first) {
      answer.status_line = line;
    } else if (const auto colon = line.find(": "); colon != std::string::npos) {
      answer.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    // Steps over the CRLF. After the last line this gives head.size() + 2, which ends the loop:
    // "A\r\nB: c" has 7 characters, and line_start goes 0, 3, 9.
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
