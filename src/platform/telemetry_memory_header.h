#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The header fields the reader uses, each read once and checked against the
// size of the block before anything is read through it.
struct TelemetryHeader {
  std::int32_t status = 0;
  int variable_count = 0;
  std::size_t variable_headers_offset = 0;
  int buffer_count = 0;
  std::size_t buffer_length = 0;
  std::array<std::size_t, 4> buffer_offsets{};

  bool operator==(const TelemetryHeader&) const = default;
};

// Reads and checks the header of `memory`. Throws TelemetryMemoryError with
// the reason when the block is too short for it, when it counts more than 4
// buffers or a huge number of variables, or when a buffer or the variable
// table lies outside the block.
TelemetryHeader read_telemetry_header(std::span<const std::byte> memory);

// True when `memory` holds a header whose status says connected.
bool telemetry_connected(std::span<const std::byte> memory);

// The byte offset of buffer `index`'s tick count within the block.
std::size_t tick_count_offset(int index);

// Where the session info lies in the block; checked by the caller.
struct SessionInfoPlace {
  std::int32_t update = 0;
  std::int64_t offset = 0;
  std::int64_t length = 0;

  bool operator==(const SessionInfoPlace&) const = default;
};

// The session info's update counter, offset and length (read in that order).
SessionInfoPlace read_session_info_place(std::span<const std::byte> memory);
