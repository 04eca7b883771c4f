#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvant::local_api {

// The head of a server's whole text frame (FIN, unmasked) of `size` bytes of
// payload, as Beast writes it for a message sent in one frame.
class WebSocketFrameHead {
 public:
  explicit WebSocketFrameHead(std::size_t size);
  std::string_view bytes() const { return {bytes_.data(), length_}; }

 private:
  std::array<char, 10> bytes_{};
  std::size_t length_ = 0;
};

}  // namespace quorvant::local_api
