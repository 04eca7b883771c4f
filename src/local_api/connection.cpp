#include "local_api/connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <optional>

#include "local_api/http_date.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

std::string client_address(const tcp::socket& socket) {
  beast::error_code error;
  const auto endpoint = socket.remote_endpoint(error);
  if (error) return "an unknown client";
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

bool is_bad_content_length(const beast::error_code& error) {
  return error == http::error::bad_content_length || error == http::error::multiple_content_length;
}

// A head that did not arrive whole: the client went quiet or away. Such a
// connection is closed without an answer.
bool is_incomplete_head(const beast::error_code& error) {
  return error.category() != beast::error_code(http::error::end_of_stream).category() ||
         error == http::error::end_of_stream || error == http::error::partial_message;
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
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    return error_page(431, "The request head is too large.");
  }
  if (error == http::error::bad_version && names_a_version(request_line)) {
    return error_page(505, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
  }
  return error_page(400, fmt::format("The request could not be understood ({}).", error.message()));
}

class Connection {
 public:
  Connection(tcp::socket socket, const ConnectionContext& context)
      : client_(client_address(socket)), stream_(std::move(socket)), context_(context) {
    beast::error_code ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);
  }

  asio::awaitable<void> serve();

 private:
  using Parser = http::request_parser<http::empty_body>;

  std::optional<Answer> refusal_of_head(const Parser& parser) const;
  std::string_view first_line() const;
  RequestHead head_of(const Parser& parser) const;
  asio::awaitable<void> serve_request(const RequestHead& head);
  asio::awaitable<std::optional<std::string>> read_body(std::uint64_t length);
  // Arguments of co_await calls are named values: GCC 12 can destroy a
  // temporary in a co_await expression twice.
  asio::awaitable<void> send(const Answer& answer);
  asio::awaitable<bool> write(const std::string& bytes);
  bool build_late_body(const Answer& answer, std::string& body);
  asio::awaitable<void> finish();
  void report(std::string_view what);

  std::string client_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  const ConnectionContext& context_;
  // Request bytes the client may still send that nobody read; drained for a
  // moment after the answer so that the close does not reset the connection
  // before the client has read it.
  std::uint64_t unread_ = 0;
};

asio::awaitable<void> Connection::serve() {
  const LocalServerLimits& limits = context_.limits;
  Parser parser;
  parser.header_limit(static_cast<std::uint32_t>(limits.max_head_bytes));
  parser.body_limit(boost::none);  // routing comes first; the body cap is ours
  stream_.expires_after(limits.head_time);
  auto [error, ignored] = co_await http::async_read_header(stream_, buffer_, parser, kNoThrow);
  if (error && is_bad_content_length(error)) {
    report("the Content-Length is not a non-negative integer; closed without an answer");
  } else if (error && !is_incomplete_head(error)) {
    unread_ = limits.max_drain_bytes;
    const Answer refusal = refusal_for(error, first_line());
    co_await send(refusal);
  } else if (!error) {
    if (auto refusal = refusal_of_head(parser)) {
      unread_ = limits.max_drain_bytes;
      co_await send(*refusal);
    } else {
      const RequestHead head = head_of(parser);
      co_await serve_request(head);
    }
  }
  beast::error_code ignored_close;
  stream_.socket().close(ignored_close);
}

// The first line of what is buffered, without its line end.
std::string_view Connection::first_line() const {
  const auto data = buffer_.cdata();
  const std::string_view text(static_cast<const char*>(data.data()), data.size());
  return text.substr(0, text.find("\r\n"));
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

asio::awaitable<void> Connection::serve_request(const RequestHead& head) {
  std::string body;
  if (context_.handler.reads_body(head)) {
    if (head.content_length > context_.limits.max_body_bytes) {
      unread_ = head.content_length - std::min<std::uint64_t>(head.content_length, buffer_.size());
      const Answer too_large = error_page(413, "The request body is too large.");
      co_await send(too_large);
      co_return;
    }
    auto arrived = co_await read_body(head.content_length);
    if (!arrived) co_return;  // too slow: closed without an answer
    body = std::move(*arrived);
  } else {
    unread_ = head.content_length - std::min<std::uint64_t>(head.content_length, buffer_.size());
  }
  Answer answer;
  try {
    answer = context_.handler.handle(head, body);
  } catch (const std::exception& failure) {
    report(failure.what());
    co_return;
  }
  co_await send(answer);
}

// The body of `length` bytes, or what arrived of it when the client closed
// first; nullopt when it did not arrive in time.
asio::awaitable<std::optional<std::string>> Connection::read_body(std::uint64_t length) {
  std::string body(length, '\0');
  const auto buffered = std::min<std::size_t>(length, buffer_.size());
  asio::buffer_copy(asio::buffer(body), buffer_.data(), buffered);
  buffer_.consume(buffered);
  stream_.expires_after(context_.limits.body_time);
  auto [error, received] = co_await asio::async_read(
      stream_, asio::buffer(body.data() + buffered, body.size() - buffered), kNoThrow);
  if (error == beast::error::timeout) co_return std::nullopt;
  body.resize(buffered + received);
  co_return body;
}

asio::awaitable<void> Connection::send(const Answer& answer) {
  std::string bytes = answer_head(answer, kServerName, http_date(context_.clock.now()));
  if (!answer.late_body) bytes += answer.body;
  if (co_await write(bytes) && answer.late_body) {
    std::string body;
    if (build_late_body(answer, body)) co_await write(body);
  }
  co_await finish();
}

asio::awaitable<bool> Connection::write(const std::string& bytes) {
  stream_.expires_after(context_.limits.write_time);
  auto [error, written] = co_await asio::async_write(stream_, asio::buffer(bytes), kNoThrow);
  co_return !error;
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

asio::awaitable<void> Connection::finish() {
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  const std::uint64_t to_drain = std::min<std::uint64_t>(unread_, context_.limits.max_drain_bytes);
  if (to_drain == 0) co_return;
  stream_.expires_after(context_.limits.linger_time);
  std::array<char, 16 * 1024> scratch;
  for (std::uint64_t drained = 0; drained < to_drain;) {
    auto [error, received] = co_await stream_.async_read_some(asio::buffer(scratch), kNoThrow);
    if (error) break;
    drained += received;
  }
}

void Connection::report(std::string_view what) {
  context_.errors << fmt::format("Local telemetry API: request from {} failed: {}\n", client_, what)
                  << std::flush;
}

}  // namespace

asio::awaitable<void> serve_connection(tcp::socket& socket, const ConnectionContext& context) {
  try {
    Connection connection(std::move(socket), context);
    co_await connection.serve();
  } catch (const std::exception& failure) {
    context.errors << fmt::format("Local telemetry API: connection failed: {}\n", failure.what())
                   << std::flush;
  }
}
