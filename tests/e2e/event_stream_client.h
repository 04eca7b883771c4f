#pragma once

#include <chrono>
#include <string>
#include <vector>

// A Server-Sent Events client of the daemon's GET /stream on a plain socket,
// reading the bytes as `curl -N` would. Every wait is bounded, so a stream
// that stalls fails the test instead of hanging it.
class EventStreamClient {
 public:
  // Connects to 127.0.0.1:3009 and sends GET `target` ("/stream?hz=5").
  // Throws std::runtime_error when the connection is refused.
  explicit EventStreamClient(const std::string& target);
  ~EventStreamClient();
  EventStreamClient(const EventStreamClient&) = delete;
  EventStreamClient& operator=(const EventStreamClient&) = delete;

  // The answer's status code; waits up to 5 s for its head.
  int status();
  // The status line and headers as sent.
  const std::string& head();
  // The body after the head so far (an error answer's JSON, say), waiting
  // up to `timeout` for the daemon to close.
  std::string body_to_close(std::chrono::milliseconds timeout);

  // The data of the next `count` events, each joined from its "data:"
  // lines; throws when they have not all come within `timeout`.
  std::vector<std::string> messages(std::size_t count, std::chrono::milliseconds timeout);

 private:
  // Appends what arrives before `deadline` to buffer_; false on close or time-out.
  bool receive(std::chrono::steady_clock::time_point deadline);
  // Takes one whole event off the front of the body; false when none is whole.
  bool take_event(std::string& data);

  int fd_ = -1;
  std::string buffer_;  // received and not yet taken
  std::string head_;
  bool closed_ = false;
};
