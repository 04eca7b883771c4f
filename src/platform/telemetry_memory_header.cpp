#include "platform/telemetry_memory_header.h"

#include <fmt/format.h>

#include "platform/shared_memory_access.h"
#include "platform/telemetry_memory_error.h"
#include "platform/telemetry_memory_layout.h"

namespace layout = telemetry_layout;

namespace {

std::int32_t field(std::span<const std::byte> memory, std::size_t at) {
  return shared_memory::load_i32(memory.data() + at, std::memory_order_relaxed);
}

// True when [offset, offset + length) lies inside a block of `size` bytes.
bool inside(std::int64_t offset, std::int64_t length, std::size_t size) {
  return offset >= 0 && length >= 0 &&
         static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) <= size;
}

void read_buffers(std::span<const std::byte> memory, TelemetryHeader& header) {
  const std::int32_t count = field(memory, layout::kBufferCountAt);
  if (count < 1 || count > layout::kMaxBuffers) {
    throw TelemetryMemoryError(fmt::format(
        "telemetry memory names {} data buffers (1 to {} allowed)", count, layout::kMaxBuffers));
  }
  const std::int32_t length = field(memory, layout::kBufferLengthAt);
  if (length <= 0) {
    throw TelemetryMemoryError(fmt::format("telemetry buffer length {} is not positive", length));
  }
  header.buffer_count = count;
  header.buffer_length = static_cast<std::size_t>(length);
  for (int i = 0; i < count; ++i) {
    const std::int32_t offset =
        field(memory, layout::kBufferDescriptorsAt + i * layout::kBufferDescriptorSize +
                          layout::kOffsetInDescriptor);
    if (!inside(offset, length, memory.size())) {
      throw TelemetryMemoryError(
          fmt::format("telemetry buffer {} (offset {}, length {}) lies outside the {}-byte memory",
                      i, offset, length, memory.size()));
    }
    header.buffer_offsets[i] = static_cast<std::size_t>(offset);
  }
}

void read_variable_table_place(std::span<const std::byte> memory, TelemetryHeader& header) {
  const std::int32_t count = field(memory, layout::kVariableCountAt);
  if (count < 0 || count > layout::kMaxVariables) {
    throw TelemetryMemoryError(fmt::format("telemetry memory names {} variables (0 to {} allowed)",
                                           count, layout::kMaxVariables));
  }
  const std::int32_t offset = field(memory, layout::kVariableHeadersOffsetAt);
  const std::int64_t length = std::int64_t{count} * layout::kVariableHeaderSize;
  if (!inside(offset, length, memory.size())) {
    throw TelemetryMemoryError(fmt::format(
        "telemetry variable table (offset {}, {} variables) lies outside the {}-byte memory",
        offset, count, memory.size()));
  }
  header.variable_count = count;
  header.variable_headers_offset = static_cast<std::size_t>(offset);
}

}  // namespace

TelemetryHeader read_telemetry_header(std::span<const std::byte> memory) {
  if (memory.size() < layout::kHeaderSize) {
    throw TelemetryMemoryError(
        fmt::format("telemetry memory of {} bytes is too short for its header", memory.size()));
  }
  TelemetryHeader header;
  header.status = field(memory, layout::kStatusAt);
  read_buffers(memory, header);
  read_variable_table_place(memory, header);
  return header;
}

bool telemetry_connected(std::span<const std::byte> memory) {
  if (memory.size() < layout::kHeaderSize) return false;
  return (shared_memory::load_i32(memory.data() + layout::kStatusAt) & layout::kConnectedBit) != 0;
}

std::size_t tick_count_offset(int index) {
  return layout::kBufferDescriptorsAt +
         static_cast<std::size_t>(index) * layout::kBufferDescriptorSize +
         layout::kTickCountInDescriptor;
}

SessionInfoPlace read_session_info_place(std::span<const std::byte> memory) {
  SessionInfoPlace place;
  place.update = shared_memory::load_i32(memory.data() + layout::kSessionInfoUpdateAt);
  place.offset = field(memory, layout::kSessionInfoOffsetAt);
  place.length = field(memory, layout::kSessionInfoLengthAt);
  return place;
}
