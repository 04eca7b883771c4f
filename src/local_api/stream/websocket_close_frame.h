#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvant::local_api {

// The bytes of a server's close frame (RFC 6455: final, opcode 8, unmasked)
// with `code` and `reason` (at most 123 bytes; longer is cut), for a close
// written on the socket itself, past Beast, when the stream must stop
// reading at once.
std::string websocket_close_frame(std::uint16_t code, std::string_view reason);

}  // namespace quorvant::local_api
