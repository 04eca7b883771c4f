#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "local_api/stream/stream_client.h"
#include "local_api/stream/stream_hub.h"
#include "local_api/wire/answer.h"
#include "local_api/wire/request_head.h"
#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

// What a request for the stream comes to: the answer the connection writes
// (a refusal, or an event stream's "busy"), or the stream that has taken the
// socket.
using StreamOpening = std::variant<Answer, std::shared_ptr<StreamClient>>;

// Opens the stream that `head` (GET "/stream", any query) asks for on
// `socket`, its answer dated `date`; `ended` runs once it has ended. `early`:
// what the client sent after the head (a WebSocket reads it first).
//
// Answers instead: 400 for a malformed query or upgrade, 426 for a WebSocket
// version we do not speak. A sound WebSocket upgrade with a malformed query
// is accepted and closed with 1008 and the reason, as a browser shows a
// close's reason but not a refused handshake's.
//
// `busy`, when not empty, is why no stream may open now (past the cap of
// streams it is kTooManyStreams without being given). Such a client is asked
// to come back, whatever the reason: an event stream gets the answer of
// busy_event_stream_answer(busy) (200, a retry, one "busy" event, the close),
// so that an EventSource retries by itself; a WebSocket is accepted and
// closed with 1013 and `busy`.
StreamOpening open_stream(boost::asio::ip::tcp::socket& socket, const RequestHead& head,
                          std::string early, StreamHub& hub, const LocalServerLimits& limits,
                          std::string_view date, std::function<void()> ended,
                          std::string_view busy = {});

}  // namespace quorvant::local_api
