/*
 * Builds the head once, in the constructor, with the shortest of three length forms; bytes() shows
 * just the part filled in.
 */
#include "local_api/stream/websocket_frame_head.h"

#include <cstdint>

namespace quorvant::local_api {

WebSocketFrameHead::WebSocketFrameHead(std::size_t size) {
  bytes_[0] = static_cast<char>(0x81);  // FIN, text
  int length_bytes = 0;                 // of the extended length, big-endian
  if (size < 126) {
    bytes_[1] = static_cast<char>(size);
  } else if (size <= 0xffff) {
    bytes_[1] = 126;
    length_bytes = 2;
  } else {
    bytes_[1] = 127;
    length_bytes = 8;
  }
  const auto wide = static_cast<std::uint64_t>(size);
  // A size of 300 (0x012c) gives 126, 0x01, 0x2c: a head of 4 bytes.
  for (int i = 0; i < length_bytes; ++i) {
    bytes_[2 + i] = static_cast<char>((wide >> (8 * (length_bytes - 1 - i))) & 0xff);
  }
  length_ = 2 + static_cast<std::size_t>(length_bytes);
}

}  // namespace quorvant::local_api
