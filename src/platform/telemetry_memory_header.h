#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/telemetry_memory_layout.h"

namespace quorvant::platform {

// A private copy of the header's bytes: every field of one reading comes
// from the same copy, and nothing is read from the shared memory itself.
struct TelemetryHeaderBytes {
  alignas(8) std::array<std::byte, telemetry_layout::kHeaderSize> bytes{};
};

// The header fields the reader uses, each checked against the size of the
// block before anything is read through it.
struct TelemetryHeader {
  std::int32_t status = 0;
  std::int32_t version = 0;    // told to a recording, not checked
  std::int32_t tick_rate = 0;  // the same
  int variable_count = 0;
  std::size_t variable_headers_offset = 0;
  int buffer_count = 0;
  std::size_t buffer_length = 0;
  std::array<std::size_t, 4> buffer_offsets{};
  std::array<std::int32_t, 4> tick_counts{};

  bool operator==(const TelemetryHeader&) const = default;
};

// Reads and checks the header copied from a block of `memory_size` bytes.
// Throws TelemetryMemoryError with the reason when it counts more than 4
// buffers or a huge number of variables, or when a buffer or the variable
// table lies outside the block.
TelemetryHeader read_telemetry_header(const TelemetryHeaderBytes& header, std::size_t memory_size);

// True when the header's status says connected.
bool telemetry_connected(const TelemetryHeaderBytes& header);

// The byte offset of buffer `index`'s tick count within the block.
std::size_t tick_count_offset(int index);

// Where the session info lies in the block; checked by the caller.
struct SessionInfoPlace {
  std::int32_t update = 0;
  std::int64_t offset = 0;
  std::int64_t length = 0;

  bool operator==(const SessionInfoPlace&) const = default;
};

// The session info's update counter, offset and length.
SessionInfoPlace read_session_info_place(const TelemetryHeaderBytes& header);

}  // namespace quorvant::platform
