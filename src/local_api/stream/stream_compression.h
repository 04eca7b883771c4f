#pragma once

#include <boost/beast/websocket/option.hpp>
#include <optional>

#include "local_api/status/status_selection.h"
#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

// How a WebSocket stream's messages are compressed when its client offers
// permessage-deflate (RFC 7692), decided at the handshake: nullopt when they
// go uncompressed. A client on the loopback interface (the rig's own
// overlays), where bytes cost nothing, is not compressed; nor is a message
// too small to gain (a few scalars). With context takeover each message is
// coded against the ones before it, which is where the gain is (a message
// repeats the last one's names and most of its values: ten members of a full
// grid, 1.8 KB, become 56 B, against 0.9 KB without). The whole document
// gets a cheaper level than a selection.
std::optional<boost::beast::websocket::permessage_deflate> stream_compression(
    const StatusSelection& selection, bool loopback_peer, const LocalServerLimits& limits);

}  // namespace quorvant::local_api
