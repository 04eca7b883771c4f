#include "local_api/wire/connection.h"

#include <algorithm>
#include <boost/asio/write.hpp>
#include <vector>

#include "core/metrics.h"
#include "local_api/stream/stream_opening.h"
#include "local_api/stream/stream_query.h"
#include "local_api/stream/stream_upgrade.h"
#include "local_api/wire/http_date.h"

namespace quorvant::local_api {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// An answer of the HTTP layer itself, counted in the metrics as the
// handler's answers are.
Answer counted(const RequestHead& head, Answer answer) {
  core::metrics()
      .http_requests(core::http_path_label(head.target), core::http_status_label(answer.status))
      .add();
  return answer;
}

constexpr std::size_t kReadChunk = 16 * 1024;

// Why a stream is turned away past the streams one address may open.
constexpr std::string_view kTooManyStreamsFromAddress =
    "too many streams are open from this address";

// Lets one send take a whole answer: Asio's own rule for async_write stops
// each send at 64 KB, which splits a full-grid document into three.
std::size_t whole_answer(const error_code& error, std::size_t) {
  constexpr std::size_t kMostPerSend = 16 * 1024 * 1024;
  return error ? 0 : kMostPerSend;
}

}  // namespace

Connection::Connection(tcp::socket socket, const tcp::endpoint& client,
                       const ServerContext& context)
    : socket_(std::move(socket)),
      client_(client),
      client_address_(client.address()),
      context_(context),
      timer_(socket_.get_executor()),
      parser_(context.limits) {}

void Connection::start(std::string received) {
  if (phase_ == Phase::closed) return;
  arm(context_.limits.head_time);
  if (received.empty()) return read_some(kHeadChunk, &Connection::on_head_bytes);
  received_ = std::move(received);
  on_head_bytes({}, 0);
}

void Connection::close() {
  if (phase_ == Phase::closed) return;
  phase_ = Phase::closed;
  timer_.cancel();
  error_code ignored;
  socket_.close(ignored);
  if (stream_) stream_->end();
  context_.registry.remove(*this);  // last: the registry may hold the last owner
}

// Appends at most `most` bytes to `received_`, then goes on with `next`.
void Connection::read_some(std::size_t most, Step next) {
  const std::size_t before = received_.size();
  received_.resize(before + most);
  socket_.async_read_some(
      asio::buffer(received_.data() + before, most),
      [self = shared_from_this(), before, next](error_code error, std::size_t got) {
        self->received_.resize(before + got);
        ((*self).*next)(error, got);
      });
}

void Connection::on_head_bytes(const error_code& error, std::size_t) {
  if (phase_ == Phase::closed) return;
  switch (parser_.parse(received_)) {
    case HeadParser::Outcome::complete:
      return route(parser_.head());
    case HeadParser::Outcome::unreadable_length:
      return route_without_length(parser_.head());
    case HeadParser::Outcome::refused:
      return respond(counted(head_, parser_.refusal()));
    case HeadParser::Outcome::need_more:
      break;
  }
  if (error) return close();  // gone before its head was whole: no answer
  read_some(kHeadChunk, &Connection::on_head_bytes);
}

void Connection::route(RequestHead head) {
  head_ = std::move(head);
  if (context_.streams && head_.method == "GET" && is_stream_target(head_.target)) {
    return open_stream();
  }
  if (!context_.handler.reads_body(head_)) return serve({});
  if (auto refusal = context_.handler.refusal_before_body(head_, client_.address().to_string())) {
    return respond(std::move(*refusal));
  }
  if (head_.content_length > context_.limits.max_body_bytes) {
    return respond(counted(head_, error_page(413, "The request body is too large.")));
  }
  phase_ = Phase::body;
  arm(context_.limits.body_time);
  on_body_bytes({}, 0);  // the head may have brought all of it
}

// The Content-Length matters only where the handler may read a body; any
// other request is answered as if it had none.
void Connection::route_without_length(RequestHead head) {
  if (context_.handler.reads_body(head)) {
    report("the Content-Length is not a non-negative integer; closed without an answer");
    return close();
  }
  head_ = std::move(head);
  serve({});
}

// The stream takes the socket; the connection stays open (and counted)
// until the stream ends.
void Connection::open_stream() {
  const std::string_view busy =
      context_.registry.streams_full(client_address_) ? kTooManyStreamsFromAddress : "";
  auto opening = local_api::open_stream(
      socket_, head_, std::exchange(received_, {}), *context_.streams, context_.limits,
      http_date(context_.clock.now()),
      [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->close();
      },
      busy);
  auto* answer = std::get_if<Answer>(&opening);
  const unsigned status = answer ? answer->status : asks_for_websocket(head_) ? 101 : 200;
  core::metrics().http_requests(core::HttpPath::stream, core::http_status_label(status)).add();
  if (answer) return respond(std::move(*answer));
  phase_ = Phase::streaming;
  timer_.cancel();
  stream_ = std::get<std::shared_ptr<StreamClient>>(std::move(opening));
}

void Connection::read_body() {
  const std::uint64_t missing = head_.content_length - received_.size();
  read_some(static_cast<std::size_t>(std::min<std::uint64_t>(missing, kReadChunk)),
            &Connection::on_body_bytes);
}

// A client that closes early leaves what arrived as the body.
void Connection::on_body_bytes(const error_code& error, std::size_t) {
  if (phase_ == Phase::closed) return;
  if (body_time_up_) {
    return respond(counted(head_, error_page(408, "The request body did not arrive in time.")));
  }
  if (!error && received_.size() < head_.content_length) return read_body();
  received_.resize(std::min<std::uint64_t>(received_.size(), head_.content_length));
  serve(received_);
}

void Connection::serve(std::string_view body) {
  Answer answer;
  try {
    answer = context_.handler.handle(head_, body);
  } catch (const std::exception& failure) {
    report(failure.what());
    return close();
  }
  respond(std::move(answer));
}

void Connection::respond(Answer answer) {
  finish_answer(
      answer_bytes(std::move(answer), http_date(context_.clock.now()), context_.errors, client_),
      0);
}

// The pieces of a late body go out from where they are, uncopied.
void Connection::finish_answer(AnswerBytes answer, std::size_t sent) {
  if (phase_ == Phase::closed) return;
  phase_ = Phase::answering;
  answer_ = std::move(answer);
  arm(context_.limits.write_time);
  std::vector<asio::const_buffer> parts;
  answer_.for_each_part([&parts, &sent](std::string_view part) {
    const std::size_t skipped = std::min(sent, part.size());
    sent -= skipped;
    if (skipped < part.size()) parts.push_back(asio::buffer(part.substr(skipped)));
  });
  asio::async_write(
      socket_, parts, whole_answer,
      [self = shared_from_this()](error_code error, std::size_t) { self->on_written(error); });
}

void Connection::on_written(const error_code& error) {
  answer_.pieces.clear();  // the write no longer uses them
  if (phase_ == Phase::closed) return;
  if (error) return close();
  linger();
}

void Connection::linger() {
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  context_.lingering.add(std::move(socket_));
  close();
}

// Bounds the phase in hand; a later phase arms the timer afresh, which
// cancels this wait, and a wait that ended before the cancel sees the phase
// has changed.
void Connection::arm(std::chrono::milliseconds limit) {
  timer_.expires_after(limit);
  timer_.async_wait([self = shared_from_this(), phase = phase_](error_code error) {
    if (!error && self->phase_ == phase) self->on_time_up();
  });
}

void Connection::on_time_up() {
  if (phase_ != Phase::body) return close();
  // Answered 408 once the read in hand has ended; its buffer is in use till then.
  body_time_up_ = true;
  error_code ignored;
  socket_.cancel(ignored);
}

}  // namespace quorvant::local_api
