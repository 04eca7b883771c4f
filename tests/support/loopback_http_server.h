#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorvant::testing {

// A small HTTP server on 127.0.0.1 with an ephemeral port, for tests of HTTP
// clients. It records every request (method, target, headers as sent, body)
// and answers from a script. Each connection gets one answer and is closed.
class LoopbackHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string reason;  // empty: the standard phrase of the status
    std::string body = "{}";
    double delay_seconds = 0;   // wait this long before answering
    bool never_answer = false;  // keep the connection open and say nothing
    // When not empty: these raw bytes instead of a formatted answer, each
    // piece sent after its own delay in seconds.
    std::vector<std::pair<double, std::string>> raw_pieces;

    // 200 with `body`.
    static Answer json(std::string body, double delay_seconds = 0);
    // `status` and `reason` with an empty JSON object.
    static Answer with_status(int status, std::string reason);
    // Nothing at all; the connection stays open.
    static Answer silence();
    // Raw bytes, each piece after its delay.
    static Answer raw(std::vector<std::pair<double, std::string>> pieces);
  };

  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;

    // The value of the first header named `name` (any case), or "".
    std::string header(std::string_view name) const;
    // The header names in the order they were sent.
    std::vector<std::string> header_names() const;
  };

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}" followed by `path`.
  std::string url(std::string_view path = "") const;

  // Queues the answer to the next request; the default answer comes after.
  void answer_next(Answer answer);
  // The answer given when nothing is queued (200 with "{}" at first).
  void answer_always(Answer answer);

  std::vector<Request> requests() const;
  // Connections accepted so far, including those that sent nothing.
  int connections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace quorvant::testing
