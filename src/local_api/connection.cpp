#include "local_api/connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <optional>

#include "local_api/deadline_socket.h"
#include "local_api/http_date.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

std::string client_address(const tcp::endpoint& endpoint) {
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

Deadline deadline_after(std::chrono::milliseconds limit) {
  return std::chrono::steady_clock::now() + limit;
}

bool is_bad_content_length(const beast::error_code& error) {
  return error == http::error::bad_content_length || error == http::error::multiple_content_length;
}

// True when `line` ends in a well-formed version, "HTTP/" digit "." digit.
bool names_a_version(std::string_view line) {
  if (line.size() < 8) return false;
  const std::string_view version = line.substr(line.size() - 8);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return version.starts_with("HTTP/") && digit(version[5]) && version[6] == '.' &&
         digit(version[7]);
}

// The refusal of a head the HTTP layer cannot parse; `request_line` is its
// first line as far as it arrived.
Answer refusal_for(const beast::error_code& error, std::string_view request_line) {
  if (error == http::error::header_limit) return error_page(431, "The request head is too large.");
  if (error == http::error::bad_version && names_a_version(request_line)) {
    return error_page(505, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
  }
  return error_page(400, fmt::format("The request could not be understood ({}).", error.message()));
}

class Connection {
 public:
  Connection(tcp::socket socket, const tcp::endpoint& client, const ConnectionContext& context)
      : client_(client_address(client)), socket_(std::move(socket)), context_(context) {}

  void serve();

 private:
  using Parser = http::request_parser<http::empty_body>;

  enum class HeadOutcome { complete, incomplete, unparsable };
  HeadOutcome read_head(Parser& parser, beast::error_code& error);
  std::optional<Answer> refusal_of_head(const Parser& parser) const;
  RequestHead head_of(const Parser& parser) const;
  void serve_request(const RequestHead& head);
  std::optional<std::string> read_body(std::uint64_t length);
  void send(const Answer& answer);
  bool build_late_body(const Answer& answer, std::string& body);
  void finish();
  void report(std::string_view what);

  std::string client_;
  DeadlineSocket socket_;
  const ConnectionContext& context_;
  std::string received_;  // read from the client, not yet parsed
  // Request bytes the client may still send that nobody read; drained for a
  // moment after the answer so that the close does not reset the connection
  // before the client has read it.
  std::uint64_t unread_ = 0;
};

void Connection::serve() {
  Parser parser;
  beast::error_code error;
  const HeadOutcome outcome = read_head(parser, error);
  if (outcome == HeadOutcome::incomplete) return;  // closed without an answer
  if (outcome == HeadOutcome::unparsable) {
    if (is_bad_content_length(error)) {
      report("the Content-Length is not a non-negative integer; closed without an answer");
      return;
    }
    unread_ = context_.limits.max_drain_bytes;
    const std::string_view line = std::string_view(received_).substr(0, received_.find("\r\n"));
    send(refusal_for(error, line));
    return;
  }
  if (auto refusal = refusal_of_head(parser)) {
    unread_ = context_.limits.max_drain_bytes;
    send(*refusal);
    return;
  }
  serve_request(head_of(parser));
}

// Reads until the head is whole. `incomplete` when the client went quiet or
// away first; `unparsable` with the parser's `error`.
Connection::HeadOutcome Connection::read_head(Parser& parser, beast::error_code& error) {
  parser.header_limit(static_cast<std::uint32_t>(context_.limits.max_head_bytes));
  parser.body_limit(boost::none);  // routing comes first; the body cap is ours
  parser.eager(false);
  const Deadline deadline = deadline_after(context_.limits.head_time);
  for (;;) {
    if (!received_.empty()) {
      const std::size_t used = parser.put(asio::buffer(received_), error);
      received_.erase(0, used);
      if (parser.is_header_done()) return HeadOutcome::complete;
      if (error && error != http::error::need_more) return HeadOutcome::unparsable;
    }
    // The parser refuses a head over the limit, so this stays bounded.
    if (socket_.read_some(received_, kReadChunk, deadline) != DeadlineSocket::ReadStatus::data) {
      return HeadOutcome::incomplete;
    }
  }
}

std::optional<Answer> Connection::refusal_of_head(const Parser& parser) const {
  const auto& request = parser.get();
  const auto fields = static_cast<std::size_t>(std::distance(request.begin(), request.end()));
  if (fields > context_.limits.max_header_fields) {
    return error_page(431, "The request has too many header lines.");
  }
  return std::nullopt;
}

RequestHead Connection::head_of(const Parser& parser) const {
  const auto& request = parser.get();
  RequestHead head;
  head.method = std::string(request.method_string());
  head.target = std::string(request.target());
  head.content_length = parser.content_length().value_or(0);
  head.client = client_;
  return head;
}

void Connection::serve_request(const RequestHead& head) {
  const std::uint64_t buffered = std::min<std::uint64_t>(head.content_length, received_.size());
  std::string body;
  if (context_.handler.reads_body(head)) {
    if (head.content_length > context_.limits.max_body_bytes) {
      unread_ = head.content_length - buffered;
      send(error_page(413, "The request body is too large."));
      return;
    }
    auto arrived = read_body(head.content_length);
    if (!arrived) return;  // too slow: closed without an answer
    body = std::move(*arrived);
  } else {
    unread_ = head.content_length - buffered;
  }
  Answer answer;
  try {
    answer = context_.handler.handle(head, body);
  } catch (const std::exception& failure) {
    report(failure.what());
    return;
  }
  send(answer);
}

// The body of `length` bytes, or what arrived of it when the client closed
// first; nullopt when it did not arrive in time.
std::optional<std::string> Connection::read_body(std::uint64_t length) {
  std::string body = std::move(received_);
  const Deadline deadline = deadline_after(context_.limits.body_time);
  while (body.size() < length) {
    const auto status = socket_.read_some(body, length - body.size(), deadline);
    if (status == DeadlineSocket::ReadStatus::timed_out) return std::nullopt;
    if (status == DeadlineSocket::ReadStatus::closed) break;
  }
  body.resize(std::min<std::uint64_t>(body.size(), length));
  return body;
}

void Connection::send(const Answer& answer) {
  std::string& bytes = context_.answer_bytes;
  bytes.clear();  // keeps its memory
  bytes += answer_head(answer, kServerName, http_date(context_.clock.now()));
  if (!answer.late_body) bytes += answer.body;
  const Deadline deadline = deadline_after(context_.limits.write_time);
  if (socket_.write_all(bytes, deadline) && answer.late_body) {
    bytes.clear();
    if (build_late_body(answer, bytes)) socket_.write_all(bytes, deadline);
  }
  finish();
}

// Builds a body whose head has gone out; a failure leaves the answer without
// one and is reported.
bool Connection::build_late_body(const Answer& answer, std::string& body) {
  try {
    answer.late_body(body);
    return true;
  } catch (const std::exception& failure) {
    report(failure.what());
  } catch (...) {
    report("unknown failure");
  }
  return false;
}

void Connection::finish() {
  socket_.shutdown_send();
  std::uint64_t to_drain = std::min<std::uint64_t>(unread_, context_.limits.max_drain_bytes);
  const Deadline deadline = deadline_after(context_.limits.linger_time);
  std::string scratch;
  while (to_drain > 0) {
    scratch.clear();
    const std::size_t most =
        static_cast<std::size_t>(std::min<std::uint64_t>(to_drain, kReadChunk));
    if (socket_.read_some(scratch, most, deadline) != DeadlineSocket::ReadStatus::data) break;
    to_drain -= scratch.size();
  }
}

void Connection::report(std::string_view what) {
  context_.errors << fmt::format("Local telemetry API: request from {} failed: {}\n", client_, what)
                  << std::flush;
}

}  // namespace

void serve_connection(tcp::socket socket, const tcp::endpoint& client,
                      const ConnectionContext& context) {
  try {
    Connection connection(std::move(socket), client, context);
    connection.serve();
  } catch (const std::exception& failure) {
    context.errors << fmt::format("Local telemetry API: connection failed: {}\n", failure.what())
                   << std::flush;
  }
}
