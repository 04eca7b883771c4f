#include "backend/http_exchange.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdint>
#include <optional>

#include "backend/http_header_value.h"
#include "backend/http_url.h"

namespace quorvant::backend {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;

constexpr std::size_t kReadChunk = 16 * 1024;
// An answer's status line and headers may take as much as a request's do at
// the local API; Beast's default is 8 KiB.
constexpr std::uint32_t kAnswerHeadLimit = 64 * 1024;

void check_header_values(const HttpRequest& request) {
  for (const auto& header : request.headers) {
    const bool name_ok = !header.name.empty() && is_valid_header_value(header.name) &&
                         header.name.find_first_of(" \t") == std::string::npos;
    if (!name_ok || !is_valid_header_value(header.value)) {
      throw HttpError(
          HttpFailure::not_sent,
          fmt::format(
              "Header \"{}\" cannot be sent: a control character, or white space at either end, in "
              "its value",
              name_ok ? header.name : "?"));
    }
  }
}

http::request<http::string_body> build_message(const HttpRequest& request, const HttpUrl& url) {
  http::request<http::string_body> message;
  message.method_string(request.method);
  message.target(url.target);
  message.version(11);
  message.set(http::field::host, url.host_header);
  // insert adds a field where set would replace it, so a header name repeated in the request goes
  // out as often as it was given.
  for (const auto& header : request.headers) message.insert(header.name, header.value);
  message.body() = request.body;
  // Derives Content-Length from the body, so it must come after the body and the method are set:
  // an empty POST gets a length of 0, an empty GET gets none.
  message.prepare_payload();
  return message;
}

using AnswerParser = http::response_parser<http::string_body>;

// The limits and mode every answer is read under, off the wire or from bytes.
void prepare_answer_parser(AnswerParser& parser) {
  // Eager mode lets one put run on from the headers into the body; otherwise it would stop after
  // the headers even with body bytes at hand.
  parser.eager(true);
  parser.header_limit(kAnswerHeadLimit);
}

// 100 and 103 announce a later answer. 101 switches the protocol, so no further HTTP answer
// follows and it counts as final.
bool is_interim(const HttpResponse& answer) {
  return answer.status >= 100 && answer.status < 200 && answer.status != 101;
}

HttpResponse to_response(const http::response<http::string_body>& message) {
  HttpResponse response;
  response.status = static_cast<int>(message.result_int());
  response.reason = std::string(message.reason());
  for (const auto& field : message) {
    response.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  response.body = message.body();
  return response;
}

// One exchange: every step starts an asynchronous operation under the
// stream's deadline and runs the private io_context until it completes.
class Exchange {
 public:
  Exchange(const HttpRequest& request, std::chrono::milliseconds timeout)
      : request_(request),
        url_(parse_http_url(request.url)),
        timeout_(timeout),
        whole_timeout_(timeout * kWholeExchangeTimeouts) {}

  HttpResponse run() {
    check_header_values(request_);
    deadline_ = Clock::now() + whole_timeout_;
    auto message = build_message(request_, url_);
    connect();
    send(message);
    std::optional<HttpResponse> answer;
    // Interim answers (100 Continue and the like) come before the real one.
    do answer = read_answer();
    while (is_interim(*answer));
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return std::move(*answer);
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Arms the stream's timer for one step: the request's time-out, or what is
  // left of the whole exchange's bound when that comes first.
  void arm_timer() {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    whole_bound_armed_ = left <= timeout_;
    stream_.expires_after(whole_bound_armed_ ? std::max(left, std::chrono::milliseconds(0))
                                             : timeout_);
  }

  // The time-out of the step that just timed out, `doing` what to the URL.
  [[noreturn]] void timed_out(std::string_view doing) const {
    if (whole_bound_armed_) {
      throw HttpError(HttpFailure::timed_out,
                      fmt::format("Timed out after {} ms in all {} {}", whole_timeout_.count(),
                                  doing, request_.url));
    }
    throw HttpError(HttpFailure::timed_out, fmt::format("Timed out after {} ms {} {}",
                                                        timeout_.count(), doing, request_.url));
  }

  void wait() {
    // A finished run() leaves the context stopped. Without the restart the next run() would return
    // at once, before its operation has completed.
    io_.restart();
    io_.run();
  }

  tcp::resolver::results_type resolve() {
    error_code ec;
    tcp::resolver resolver(io_);
    auto endpoints = resolver.resolve(url_.host, url_.port, ec);
    if (ec)
      throw HttpError(HttpFailure::no_connection,
                      fmt::format("Cannot connect to {}: {}", request_.url, ec.message()));
    return endpoints;
  }

  void connect() {
    const auto endpoints = resolve();
    error_code result;
    arm_timer();
    stream_.async_connect(endpoints, [&](error_code ec, const tcp::endpoint&) { result = ec; });
    wait();
    if (result == beast::error::timeout) timed_out("connecting to");
    if (result) {
      throw HttpError(HttpFailure::no_connection,
                      fmt::format("Cannot connect to {}: {}", request_.url, result.message()));
    }
  }

  void send(http::request<http::string_body>& message) {
    error_code result;
    arm_timer();
    http::async_write(stream_, message, [&](error_code ec, std::size_t) { result = ec; });
    wait();
    if (result == beast::error::timeout) timed_out("sending the request to");
    if (result) {
      throw HttpError(HttpFailure::broken, fmt::format("Failed to send the request to {}: {}",
                                                       request_.url, result.message()));
    }
  }

  // Reads once, under a fresh deadline; false at the end of the stream.
  bool read_some() {
    error_code result;
    std::size_t read = 0;
    arm_timer();
    stream_.async_read_some(buffer_.prepare(kReadChunk), [&](error_code ec, std::size_t n) {
      result = ec;
      read = n;
    });
    wait();
    buffer_.commit(read);
    if (result == asio::error::eof) return false;
    if (result == beast::error::timeout) timed_out("waiting for the answer from");
    if (result) {
      throw HttpError(HttpFailure::broken,
                      fmt::format("Connection to {} failed while reading the answer: {}",
                                  request_.url, result.message()));
    }
    return true;
  }

  void bad_answer(const error_code& ec) const {
    throw HttpError(HttpFailure::bad_answer,
                    fmt::format("Bad answer from {}: {}", request_.url, ec.message()));
  }

  // Feeds the buffered bytes to the parser until it needs more or is done.
  void parse_buffered(AnswerParser& parser) {
    while (buffer_.size() > 0 && !parser.is_done()) {
      error_code ec;
      const std::size_t used = parser.put(buffer_.data(), ec);
      buffer_.consume(used);
      // An unfinished header stays in the buffer, and the next read appends to it before the
      // parser sees it again.
      if (ec == http::error::need_more) return;
      if (ec) bad_answer(ec);
      // Without progress the loop condition would stay true for ever.
      if (used == 0) return;
    }
  }

  HttpResponse read_answer() {
    AnswerParser parser;
    prepare_answer_parser(parser);
    parse_buffered(parser);
    while (!parser.is_done()) {
      if (!read_some()) {
        error_code ec;
        if (parser.got_some()) parser.put_eof(ec);
        if (ec || !parser.got_some()) {
          throw HttpError(
              HttpFailure::bad_answer,
              fmt::format("Connection to {} closed before the answer was complete", request_.url));
        }
        break;
      }
      parse_buffered(parser);
    }
    return to_response(parser.get());
  }

  const HttpRequest& request_;
  HttpUrl url_;
  std::chrono::milliseconds timeout_;
  std::chrono::milliseconds whole_timeout_;
  Clock::time_point deadline_;
  bool whole_bound_armed_ = false;
  // Declared before the stream, which is constructed from it and has to be destroyed first.
  asio::io_context io_;
  beast::tcp_stream stream_{io_};
  beast::flat_buffer buffer_;
};

}  // namespace

// The Exchange is a temporary: its destructor closes the socket on return and also when a step
// throws.
HttpResponse exchange_http(const HttpRequest& request, std::chrono::milliseconds timeout) {
  return Exchange(request, timeout).run();
}

HttpResponse read_http_answer(std::string_view bytes) {
  HttpResponse answer;
  do {
    AnswerParser parser;
    prepare_answer_parser(parser);
    error_code ec;
    while (!bytes.empty() && !parser.is_done()) {
      const std::size_t used = parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
      bytes.remove_prefix(used);
      if (ec == http::error::need_more) break;
      if (ec) throw HttpError(HttpFailure::bad_answer, fmt::format("Bad answer: {}", ec.message()));
      if (used == 0) break;
    }
    // The end of the bytes stands for the peer's close.
    ec = {};
    if (!parser.is_done() && parser.got_some()) parser.put_eof(ec);
    if (ec || !parser.is_done())
      throw HttpError(HttpFailure::bad_answer, "Answer ended before it was complete");
    answer = to_response(parser.get());
  } while (is_interim(answer));
  return answer;
}

}  // namespace quorvant::backend
