#include "local_api/stream/stream_websocket.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/websocket/stream_base.hpp>
#include <utility>
#include <vector>

#include "local_api/stream/stream_answers.h"
#include "local_api/stream/websocket_close_frame.h"
#include "local_api/wire/answer.h"

namespace quorvant::local_api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::system::error_code;

namespace {

// Our 101 starts as every answer of ours does, Server then Date first; Beast
// has set its own fields, which follow in their order.
void put_our_headers_first(websocket::response_type& response, const std::string& date) {
  std::vector<std::pair<std::string, std::string>> theirs;
  for (const auto& field : response) {
    if (field.name() == http::field::server || field.name() == http::field::date) continue;
    theirs.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  response.clear();
  response.insert(http::field::server, kServerName);
  response.insert(http::field::date, date);
  for (const auto& [name, value] : theirs) response.insert(name, value);
}

}  // namespace

WebSocketStream::WebSocketStream(asio::ip::tcp::socket socket, std::string early, StreamQuery query,
                                 const LocalServerLimits& limits)
    : StreamClient(socket.get_executor(), std::move(query), limits),
      ws_(std::move(socket), std::move(early)),
      silence_(ws_.get_executor()),
      flood_(limits.stream_client_frames, limits.stream_client_bytes, limits.stream_client_window) {
}

void WebSocketStream::start(http::request<http::empty_body> request, std::string date,
                            std::optional<Refusal> refusal, std::function<bool()> opened,
                            std::optional<websocket::permessage_deflate> deflate) {
  if (deflate) ws_.set_option(*deflate);
  ws_.set_option(websocket::stream_base::decorator(
      [this, date = std::move(date)](websocket::response_type& response) {
        // Beast has answered the client's offer of compression by now.
        if (response.count(http::field::sec_websocket_extensions) > 0) set_compressed();
        put_our_headers_first(response, date);
      }));
  ws_.read_message_max(kMaxClientMessage);
  ws_.auto_fragment(false);
  ws_.text(true);
  ws_.control_callback([this](websocket::frame_type, beast::string_view payload) {
    heard();
    count_frame(payload.size());
  });
  auto held = std::make_shared<http::request<http::empty_body>>(std::move(request));
  ws_.async_accept(*held, [self = shared_from_this(), this, held, refusal = std::move(refusal),
                           opened = std::move(opened)](error_code error) {
    if (ended()) return;
    if (error) return end(core::StreamCloseReason::client);
    if (refusal) return refuse(*refusal);
    if (!opened()) {
      return refuse({websocket::close_code::try_again_later, std::string(kTooManyStreams)});
    }
    read_and_drop();
    heard();
    watch_silence();
    ready();
  });
}

// Open only to say why: a browser hides the status of a refused handshake,
// but shows a close frame's reason.
void WebSocketStream::refuse(const Refusal& refusal) {
  close_with(refusal.code, refusal.reason,
             refusal.code == websocket::close_code::try_again_later
                 ? core::StreamCloseReason::cap
                 : core::StreamCloseReason::refused);
}

void WebSocketStream::say_goodbye() {
  close_with(websocket::close_code::going_away, "the daemon is stopping",
             core::StreamCloseReason::server_stop);
}

// A close frame, and the closing handshake for as long as the close time
// allows; the socket closes either way, counted for `why`.
void WebSocketStream::close_with(websocket::close_code code, std::string_view reason,
                                 core::StreamCloseReason why) {
  if (closing_) return;
  closing_ = why;
  stop_messages();
  silence_.expires_after(limits().stream_close_time);
  silence_.async_wait([self = shared_from_this(), this, why](error_code error) {
    if (!error) end(why);
  });
  ws_.async_close(websocket::close_reason(code, reason),
                  [self = shared_from_this(), this, why](error_code) { end(why); });
}

// A message's frame is the same for every client (a server's frames are
// not masked): its head and text, shared, go to the socket beneath Beast
// when Beast has nothing on its way; otherwise Beast frames the text after
// what it writes, and compresses it for a client that has asked for that:
// compressed messages are each client's own.
void WebSocketStream::write(const StreamMessage& message) {
  if (flooded_) return;
  auto& wire = ws_.next_layer();
  if (compressed() || !wire.takes_frame()) {
    return ws_.async_write(
        asio::buffer(message.text()),
        [self = shared_from_this(), this](error_code error, std::size_t) { written(error); });
  }
  const std::array<asio::const_buffer, 2> frame{asio::buffer(message.websocket_head()),
                                                asio::buffer(message.text())};
  wire.write_frame(frame, [self = shared_from_this(), this](error_code error) { written(error); });
}

// Beast answers pings and closes while a read is pending; what the client
// sends (up to kMaxClientMessage) is dropped, more closes with 1009, and a
// protocol error closes with its code.
void WebSocketStream::read_and_drop() {
  ws_.async_read(dropped_, [self = shared_from_this(), this](error_code error, std::size_t got) {
    if (flooded_) return;
    if (error) return end(closing_.value_or(core::StreamCloseReason::client));
    dropped_.clear();
    heard();
    count_frame(got);
    if (!flooded_) read_and_drop();
  });
}

// The close waits for Beast's operation in hand: a ping's is still running
// (and answers with its pong) when the flood is seen.
void WebSocketStream::count_frame(std::size_t bytes) {
  if (flooded_ || !flood_.heard(std::chrono::steady_clock::now(), bytes)) return;
  flooded_ = true;
  asio::post(ws_.get_executor(), [self = shared_from_this(), this] { close_for_flood(); });
}

// Beast would read until the client's own close, which a flooding client
// never sends, at the flood's cost. So the read ends here, the close frame
// goes out on the socket itself, and the connection closes after the linger
// time without reading: the client's sending stalls meanwhile, costing
// nothing. Its place among the streams is free at once.
void WebSocketStream::close_for_flood() {
  if (ended()) return;
  leave_hub();
  auto& socket = beast::get_lowest_layer(ws_);
  error_code ignored;
  socket.cancel(ignored);
  close_frame_ = websocket_close_frame(
      static_cast<std::uint16_t>(websocket::close_code::policy_error), kClientSaysTooMuch);
  asio::async_write(socket, asio::buffer(close_frame_),
                    [self = shared_from_this(), this](error_code error, std::size_t) {
                      error_code ignored;
                      if (!error)
                        beast::get_lowest_layer(ws_).shutdown(asio::socket_base::shutdown_send,
                                                              ignored);
                    });
  silence_.expires_after(limits().linger_time);
  silence_.async_wait([self = shared_from_this(), this](error_code error) {
    if (!error) end(core::StreamCloseReason::flooded);
  });
}

// A pong ends the wait for it: the next ping comes after the silence that
// follows, not when the wait would have run out.
void WebSocketStream::heard() {
  last_heard_ = std::chrono::steady_clock::now();
  if (std::exchange(awaiting_pong_, false)) watch_silence();
}

// Silence from the client is checked when it may have lasted long enough for
// a ping, or for the pong after one.
void WebSocketStream::watch_silence() {
  if (ended() || closing_) return;
  if (awaiting_pong_) {
    silence_.expires_after(limits().stream_pong_time);
  } else {
    silence_.expires_at(last_heard_ + limits().stream_ping_after);
  }
  silence_.async_wait([self = shared_from_this(), this](error_code error) {
    if (!error) on_silence();
  });
}

void WebSocketStream::on_silence() {
  if (ended() || closing_) return;
  if (awaiting_pong_) {  // no pong in time: a close frame, where the socket still takes one
    return close_with(websocket::close_code::internal_error, "no pong came in time",
                      core::StreamCloseReason::no_pong);
  }
  if (std::chrono::steady_clock::now() < last_heard_ + limits().stream_ping_after) {
    return watch_silence();
  }
  awaiting_pong_ = true;
  if (!pinging_) {
    pinging_ = true;
    ws_.async_ping({}, [self = shared_from_this(), this](error_code error) {
      pinging_ = false;
      if (error && !flooded_) end(core::StreamCloseReason::client);
    });
  }
  watch_silence();
}

void WebSocketStream::close_socket() {
  silence_.cancel();
  error_code ignored;
  beast::get_lowest_layer(ws_).close(ignored);
}

}  // namespace quorvant::local_api
