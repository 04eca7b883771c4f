#include "local_api/stream/websocket_close_frame.h"

namespace quorvant::local_api {

std::string websocket_close_frame(std::uint16_t code, std::string_view reason) {
  constexpr std::size_t kMostReason = 123;  // a control frame's payload is at most 125 bytes
  reason = reason.substr(0, kMostReason);
  std::string frame;
  frame += static_cast<char>(0x88);
  frame += static_cast<char>(2 + reason.size());
  frame += static_cast<char>(code >> 8);
  frame += static_cast<char>(code & 0xff);
  frame += reason;
  return frame;
}

}  // namespace quorvant::local_api
