#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant::telemetry_writer {

// The sizes of an image in the simulator's memory layout.
struct TelemetryBlockShape {
  std::int32_t version = 2;  // the header's "ver"
  std::int32_t tick_rate = 60;
  std::int32_t variable_count = 0;
  std::size_t buffer_length = 0;                   // bytes of one data buffer
  int buffer_count = 3;                            // rotating data buffers, 2 to 4
  std::size_t session_info_capacity = 256 * 1024;  // room for one session info, bytes
};

// An image of the simulator's memory in a block of bytes that readers may be
// copying at the same time: header, variable table, two session-info areas,
// then the data buffers. Whole buffers are published under tick counts the
// caller chooses; a reader copying a buffer that is being rewritten sees its
// tick count change and copies again. A session info is written into the
// area readers are not using, then the header points at it and its update
// counter moves. One thread writes.
class TelemetryBlock {
 public:
  // The bytes an image of `shape` takes; throws std::invalid_argument for a
  // shape the layout cannot hold.
  static std::size_t size(const TelemetryBlockShape& shape);

  // Lays out the image in `memory` (8-byte aligned, at least size() bytes):
  // the header, disconnected, `variable_headers` (variable_count headers of
  // 144 bytes, copied as they are), an empty session info and zero buffers.
  TelemetryBlock(std::span<std::byte> memory, const TelemetryBlockShape& shape,
                 std::span<const std::byte> variable_headers);

  // Sets or clears the header's connected bit.
  void set_connected(bool connected);

  // Publishes `data` (buffer_length bytes) as the newest buffer, in place of
  // the oldest, under `tick`.
  void publish_buffer(std::span<const std::byte> data, std::int32_t tick);

  // Publishes `text` (Windows-1252, shorter than the capacity) as the session
  // info under the update counter `update`. Throws std::length_error when it
  // does not fit.
  void publish_session_info(std::string_view text, std::int32_t update);

  const TelemetryBlockShape& shape() const { return shape_; }

 private:
  void write_header();

  std::span<std::byte> memory_;
  TelemetryBlockShape shape_;
  std::size_t variable_headers_at_ = 0;
  std::size_t session_info_at_[2] = {0, 0};
  std::vector<std::size_t> buffers_at_;
  int session_info_area_ = 0;  // the area the header points at
};

}  // namespace quorvant::telemetry_writer
