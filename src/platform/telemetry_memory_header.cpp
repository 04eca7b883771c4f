/*
 * Turns a private copy of the telemetry header into offsets and lengths that can be followed
 * without leaving the block. The buffer part is checked first, then the place of the variable
 * table, and the first value out of range ends the reading with a TelemetryMemoryError. The
 * session-info place is handed out unchecked, as its reader treats a bad one as unreadable text
 * rather than as a failed freeze. No state is kept between calls.
 */
#include "platform/telemetry_memory_header.h"

#include <fmt/format.h>

#include <cstring>

#include "platform/telemetry_memory_bounds.h"
#include "platform/telemetry_memory_error.h"

namespace quorvant::platform {

namespace layout = telemetry_layout;

namespace {

// memcpy reads the integer without breaking alignment or aliasing rules; `at` + 4 must stay within
// the 112 header bytes, as nothing here checks it.
std::int32_t field(const TelemetryHeaderBytes& header, std::size_t at) {
  std::int32_t value = 0;
  std::memcpy(&value, header.bytes.data() + at, sizeof value);
  return value;
}

// True when [offset, offset + length) lies inside a block of `size` bytes.
bool inside(std::int64_t offset, std::int64_t length, std::size_t size) {
  // Signs are checked before the casts, since a negative value would become a huge unsigned one.
  // The 64-bit sum cannot wrap: offset 2147483647 plus length 4194304 is simply too large for the
  // block. A zero length may start right at the block's end.
  return offset >= 0 && length >= 0 &&
         static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) <= size;
}

void read_buffers(const TelemetryHeaderBytes& bytes, std::size_t size, TelemetryHeader& header) {
  const std::int32_t count = field(bytes, layout::kBufferCountAt);
  // This must precede the loop: four descriptors of 16 bytes from byte 48 end exactly at the
  // header's 112, and the arrays in TelemetryHeader hold four entries too.
  if (count < 1 || count > layout::kMaxBuffers) {
    throw TelemetryMemoryError(fmt::format(
        "telemetry memory names {} data buffers (1 to {} allowed)", count, layout::kMaxBuffers));
  }
  const std::int32_t length = field(bytes, layout::kBufferLengthAt);
  if (length <= 0) {
    throw TelemetryMemoryError(fmt::format("telemetry buffer length {} is not positive", length));
  }
  if (static_cast<std::size_t>(length) > telemetry_bounds::kMaxBufferLength) {
    throw TelemetryMemoryError(fmt::format("telemetry buffer length {} exceeds the limit of {}",
                                           length, telemetry_bounds::kMaxBufferLength));
  }
  header.buffer_count = count;
  header.buffer_length = static_cast<std::size_t>(length);
  for (int i = 0; i < count; ++i) {
    // Descriptor 1 starts at 48 + 1 * 16 = 64, so its tick count is read at 64 and its buffer
    // offset at 68.
    const std::size_t descriptor = layout::kBufferDescriptorsAt + i * layout::kBufferDescriptorSize;
    const std::int32_t offset = field(bytes, descriptor + layout::kOffsetInDescriptor);
    if (!inside(offset, length, size)) {
      throw TelemetryMemoryError(
          fmt::format("telemetry buffer {} (offset {}, length {}) lies outside the {}-byte memory",
                      i, offset, length, size));
    }
    header.buffer_offsets[i] = static_cast<std::size_t>(offset);
    header.tick_counts[i] = field(bytes, descriptor + layout::kTickCountInDescriptor);
  }
}

void read_variable_table_place(const TelemetryHeaderBytes& bytes, std::size_t size,
                               TelemetryHeader& header) {
  const std::int32_t count = field(bytes, layout::kVariableCountAt);
  if (count < 0 || count > layout::kMaxVariables) {
    throw TelemetryMemoryError(fmt::format("telemetry memory names {} variables (0 to {} allowed)",
                                           count, layout::kMaxVariables));
  }
  const std::int32_t offset = field(bytes, layout::kVariableHeadersOffsetAt);
  const std::int64_t length = std::int64_t{count} * layout::kVariableHeaderSize;
  if (!inside(offset, length, size)) {
    throw TelemetryMemoryError(fmt::format(
        "telemetry variable table (offset {}, {} variables) lies outside the {}-byte memory",
        offset, count, size));
  }
  header.variable_count = count;
  header.variable_headers_offset = static_cast<std::size_t>(offset);
}

}  // namespace

TelemetryHeader read_telemetry_header(const TelemetryHeaderBytes& bytes, std::size_t memory_size) {
  TelemetryHeader header;
  header.status = field(bytes, layout::kStatusAt);
  header.version = field(bytes, layout::kVersionAt);
  header.tick_rate = field(bytes, layout::kTickRateAt);
  read_buffers(bytes, memory_size, header);
  read_variable_table_place(bytes, memory_size, header);
  return header;
}

bool telemetry_connected(const TelemetryHeaderBytes& header) {
  return (field(header, layout::kStatusAt) & layout::kConnectedBit) != 0;
}

// For index 2 this gives 48 + 2 * 16 + 0 = 80, the place a reader looks at again to see whether
// buffer 2 changed during its copy.
std::size_t tick_count_offset(int index) {
  return layout::kBufferDescriptorsAt +
         static_cast<std::size_t>(index) * layout::kBufferDescriptorSize +
         layout::kTickCountInDescriptor;
}

SessionInfoPlace read_session_info_place(const TelemetryHeaderBytes& header) {
  SessionInfoPlace place;
  place.update = field(header, layout::kSessionInfoUpdateAt);
  place.offset = field(header, layout::kSessionInfoOffsetAt);
  place.length = field(header, layout::kSessionInfoLengthAt);
  return place;
}

}  // namespace quorvant::platform
