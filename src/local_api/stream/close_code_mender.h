#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvant::local_api {

// Follows the frames a WebSocket client sends and mends the code of its
// close frame where Beast would judge it otherwise than RFC 6455's registry:
// Beast echoes a code of 5000 and over, which no endpoint may send, and
// fails the connection on 1014, a registered code. The first is made 1004
// (Beast then fails the connection with 1002), the second 1000 (a clean
// close). Everything else passes as it came.
class CloseCodeMender {
 public:
  // Mends the next bytes of the client's stream in place and returns how
  // many of them may be handed on: fewer when the bytes end inside a close
  // code, whose first byte must wait for its second.
  std::size_t mend(std::span<std::uint8_t> bytes);

 private:
  enum class Part { header, payload };
  void start_payload();

  Part part_ = Part::header;
  std::uint8_t header_[14] = {};
  std::size_t header_size_ = 0;  // bytes of the header so far
  std::uint64_t left_ = 0;       // payload bytes not yet seen
  std::uint64_t offset_ = 0;     // of the next payload byte in its frame
  bool close_ = false;           // the frame in hand is a close frame
  std::uint8_t mask_[4] = {};
};

}  // namespace quorvant::local_api
