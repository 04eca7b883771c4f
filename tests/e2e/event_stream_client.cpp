/*
 * Sends one GET over a blocking loopback socket and cuts the answer into a head and events.
 * Received bytes collect in buffer_; head() must take the head off first, so the methods that read
 * the body call it before anything else. After that, take_event() removes whole events and
 * receive() fetches more when none is complete.
 */
#include "event_stream_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned short kDaemonPort = 3009;

// One line off the front of `text` (ending in LF, CR LF or CR); false when
// no whole line is there.
bool take_line(std::string& text, std::string& line) {
  const auto end = text.find_first_of("\r\n");
  if (end == std::string::npos) return false;
  std::size_t next = end + 1;
  if (text[end] == '\r') {
    // Taking the line now would leave a late LF to be read as an empty line, which would end the
    // event too early.
    if (next == text.size()) return false;  // a LF may still follow
    if (text[next] == '\n') ++next;
  }
  line = text.substr(0, end);
  text.erase(0, next);
  return true;
}

}  // namespace

EventStreamClient::EventStreamClient(const std::string& target) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kDaemonPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot connect to 127.0.0.1:3009");
  }
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:3009\r\nAccept: text/event-stream\r\n\r\n";
  if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    ::close(fd_);
    throw std::runtime_error("cannot send the stream request");
  }
}

EventStreamClient::~EventStreamClient() {
  ::close(fd_);
}

bool EventStreamClient::receive(Clock::time_point deadline) {
  if (closed_) return false;
  // The cast drops fractions, so less than a millisecond left already counts as timed out.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left <= 0ms) return false;
  pollfd ready{fd_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
  char chunk[16384];
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  // Zero means the daemon closed and a negative value is an error; both set closed_, so later
  // calls return at once while buffer_ stays readable.
  if (got <= 0) {
    closed_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

// The head is kept in head_, so later calls don't wait. Bytes that came in the same chunk after
// the blank line stay in buffer_ as the start of the body.
const std::string& EventStreamClient::head() {
  const auto deadline = Clock::now() + 5s;
  while (head_.empty()) {
    const auto end = buffer_.find("\r\n\r\n");
    if (end != std::string::npos) {
      head_ = buffer_.substr(0, end + 4);
      buffer_.erase(0, end + 4);
    } else if (!receive(deadline)) {
      throw std::runtime_error("no answer head from GET /stream: " + buffer_.substr(0, 500));
    }
  }
  return head_;
}

int EventStreamClient::status() {
  const std::string& text = head();
  const auto space = text.find(' ');
  // For "HTTP/1.1 200 OK" the first space is at 8, so the three characters from 9 give 200.
  return space == std::string::npos ? 0 : std::stoi(text.substr(space + 1, 3));
}

std::string EventStreamClient::body_to_close(std::chrono::milliseconds timeout) {
  head();
  const auto deadline = Clock::now() + timeout;
  while (receive(deadline)) {
  }
  return buffer_;
}

bool EventStreamClient::take_event(std::string& data) {
  // Works on a copy, so an event that is still incomplete stays whole in buffer_ and is parsed
  // again from its start when more bytes have come.
  std::string rest = buffer_;
  std::string line;
  std::string joined;
  bool has_data = false;
  while (take_line(rest, line)) {
    if (line.empty()) {
      buffer_ = rest;
      if (!has_data) continue;  // a field without data (retry:) dispatches nothing
      data = joined;
      return true;
    }
    if (line.starts_with("data:")) {
      std::string value = line.substr(5);
      if (value.starts_with(' ')) value.erase(0, 1);
      // The lines "data: a" and "data: b" become "a", a newline and "b"; has_data rather than an
      // empty joined decides, so an empty first data line still counts.
      joined += has_data ? "\n" + value : value;
      has_data = true;
    }
  }
  return false;
}

std::vector<std::string> EventStreamClient::messages(std::size_t count,
                                                     std::chrono::milliseconds timeout) {
  head();
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> found;
  std::string data;
  // Buffered events are used up before the socket is read, since one chunk can hold several; any
  // surplus waits in buffer_ for the next call.
  while (found.size() < count) {
    if (take_event(data)) {
      found.push_back(data);
    } else if (!receive(deadline)) {
      throw std::runtime_error("the stream gave " + std::to_string(found.size()) + " of " +
                               std::to_string(count) + " messages in time");
    }
  }
  return found;
}
