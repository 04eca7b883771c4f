/*
 * Decides whether a stream request becomes a WebSocket stream, an event stream or a plain answer,
 * and moves the socket away only in the first two cases. The two streams join the hub at different
 * moments: an event stream before it is started, a WebSocket from a callback handed to start,
 * which asks the hub again whether there is room. A bad query or a busy server ends an event
 * stream's request with an answer, while a WebSocket takes the reason along as a refusal.
 */
#include "local_api/stream/stream_opening.h"

#include <string>
#include <variant>

#include "local_api/stream/stream_answers.h"
#include "local_api/stream/stream_compression.h"
#include "local_api/stream/stream_query.h"
#include "local_api/stream/stream_sse.h"
#include "local_api/stream/stream_upgrade.h"
#include "local_api/stream/stream_websocket.h"
#include "platform/tcp_keep_alive.h"
#include "platform/tcp_unacknowledged_bound.h"

namespace quorvant::local_api {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// The request as Beast checks it for the handshake: what we checked already,
// its lists in the one form Beast reads, and the extensions offered.
http::request<http::empty_body> upgrade_request(const RequestHead& head) {
  http::request<http::empty_body> request{http::verb::get, head.target, head.version};
  // A missing host, key or version becomes an empty field here; open_stream has already put the
  // same head through upgrade_refusal.
  const RequestHead::UpgradeFields& fields = head.upgrade;
  request.set(http::field::host, fields.host.value_or(""));
  request.set(http::field::connection, "Upgrade");
  request.set(http::field::upgrade, "websocket");
  request.set(http::field::sec_websocket_key, fields.key.value_or(""));
  request.set(http::field::sec_websocket_version, fields.version.value_or(""));
  if (fields.extensions) request.set(http::field::sec_websocket_extensions, *fields.extensions);
  return request;
}

// Small send buffer: a message that waits there goes stale, while the one
// held back is replaced by each newer one. A client that vanished fails its
// connection once what it was sent stays unacknowledged too long.
void set_stream_options(tcp::socket& socket, const LocalServerLimits& limits) {
  // Failing to set the buffer size does not stop the stream from opening; it then runs with the
  // size the socket had.
  boost::system::error_code ignored;
  socket.set_option(asio::socket_base::send_buffer_size(limits.stream_send_buffer), ignored);
  platform::bound_unacknowledged_time(static_cast<std::uintptr_t>(socket.native_handle()),
                                      limits.stream_unacknowledged_time);
}

std::shared_ptr<StreamClient> open_websocket(tcp::socket socket, const RequestHead& head,
                                             std::string early, StreamHub& hub,
                                             const LocalServerLimits& limits, std::string_view date,
                                             std::function<void()> ended, std::string_view busy) {
  auto query = parse_stream_query(head.target);
  std::optional<WebSocketStream::Refusal> refusal;
  // The query is judged before busy, so a client with both problems hears about its query, which
  // coming back later would not cure. The event stream path keeps the same order.
  if (const auto* reason = std::get_if<std::string>(&query)) {
    refusal = WebSocketStream::Refusal{boost::beast::websocket::close_code::policy_error, *reason};
  } else if (!busy.empty()) {
    refusal = WebSocketStream::Refusal{boost::beast::websocket::close_code::try_again_later,
                                       std::string(busy)};
  }
  // Read while the socket is still ours, since it is moved into the stream below. If the peer has
  // gone, the endpoint comes back unspecified, which is not loopback, and the stream is treated as
  // a remote one.
  boost::system::error_code unknown;
  const bool loopback = socket.remote_endpoint(unknown).address().is_loopback();
  // Points into query and is null when that holds a reason; its selection must be read before the
  // query is moved into the stream.
  auto* valid = std::get_if<StreamQuery>(&query);
  auto deflate =
      valid && !refusal ? stream_compression(valid->selection, loopback, limits) : std::nullopt;
  // Past this cap the stream still opens, only uncompressed. Selections that are not the whole
  // document are neither counted nor held to it.
  if (deflate && valid->selection.whole &&
      hub.compressed_whole_documents() >= limits.stream_deflate.most_whole_documents) {
    deflate.reset();
  }
  auto stream = std::make_shared<WebSocketStream>(
      std::move(socket), std::move(early), valid ? std::move(*valid) : StreamQuery{}, limits);
  // Set before start, so that an end during the handshake is reported too.
  stream->on_end(std::move(ended));
  // Others may have opened during the handshake: the cap is checked again.
  std::function<bool()> opened = [&hub, weak = std::weak_ptr<StreamClient>(stream)] {
    // The callback is handed to the stream itself, so it holds only a weak pointer; a shared one
    // could keep the stream alive through its own callback.
    auto open = weak.lock();
    if (!open || hub.full()) return false;
    hub.join(open);
    return true;
  };
  stream->start(upgrade_request(head), std::string(date), std::move(refusal), std::move(opened),
                std::move(deflate));
  return stream;
}

}  // namespace

StreamOpening open_stream(tcp::socket& socket, const RequestHead& head, std::string early,
                          StreamHub& hub, const LocalServerLimits& limits, std::string_view date,
                          std::function<void()> ended, std::string_view busy) {
  // A reason the caller gave is kept; the cap supplies one only when there is none.
  if (hub.full() && busy.empty()) busy = kTooManyStreams;
  if (asks_for_websocket(head)) {
    // Returned before the socket is touched, so the connection can still write the answer on it.
    if (auto refusal = upgrade_refusal(head)) return std::move(*refusal);
    set_stream_options(socket, limits);
    return open_websocket(std::move(socket), head, std::move(early), hub, limits, date,
                          std::move(ended), busy);
  }
  auto query = parse_stream_query(head.target);
  if (const auto* reason = std::get_if<std::string>(&query)) {
    return stream_error_answer(400, *reason);
  }
  if (!busy.empty()) return busy_event_stream_answer(busy);
  set_stream_options(socket, limits);
  platform::set_tcp_keep_alive(static_cast<std::uintptr_t>(socket.native_handle()),
                               std::chrono::seconds(10), std::chrono::seconds(5), 3);
  auto stream =
      std::make_shared<SseStream>(std::move(socket), std::get<StreamQuery>(std::move(query)),
                                  limits, answer_head(event_stream_answer(), kServerName, date));
  stream->on_end(std::move(ended));
  // Joining offers the current message at once, and start then lets it go out. The query can be
  // taken out above without a check because the reason case has already returned.
  hub.join(stream);
  stream->start();
  return stream;
}

}  // namespace quorvant::local_api
