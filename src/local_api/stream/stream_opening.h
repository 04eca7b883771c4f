#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "local_api/stream/stream_client.h"
#include "local_api/stream/stream_hub.h"
#include "local_api/wire/answer.h"
#include "local_api/wire/request_head.h"
#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

// The plain answer to a request for the stream (GET "/stream", any query)
// that opens none: 400 for a malformed query or upgrade, 426 for a WebSocket
// version we do not speak, 503 past the cap of streams. nullopt when a
// stream opens: also a sound WebSocket upgrade with a malformed query, or
// past the cap, which is accepted and then closed with the reason (1008,
// 1013), as a browser shows a close's reason but not a refused handshake's.
std::optional<Answer> stream_refusal(const RequestHead& head, const StreamHub& hub);

// Opens the stream that `head` asks for on `socket` (stream_refusal() gave
// none), with its answer dated `date`; `ended` runs once it has ended.
// `early`: what the client sent after the head (a WebSocket reads it first).
std::shared_ptr<StreamClient> open_stream(boost::asio::ip::tcp::socket socket,
                                          const RequestHead& head, std::string early,
                                          StreamHub& hub, const LocalServerLimits& limits,
                                          std::string_view date, std::function<void()> ended);

}  // namespace quorvant::local_api
