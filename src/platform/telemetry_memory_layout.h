#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvant::platform {

// The byte layout of the simulator's telemetry memory. Every integer is a
// 32-bit little-endian value; offsets are bytes from the start of the block.
namespace telemetry_layout {

// The header at the start of the block.
inline constexpr std::size_t kHeaderSize = 112;
inline constexpr std::size_t kVersionAt = 0;
inline constexpr std::size_t kStatusAt = 4;  // bit 0: the simulator is connected
inline constexpr std::size_t kTickRateAt = 8;
inline constexpr std::size_t kSessionInfoUpdateAt = 12;  // bumped when the session info changes
inline constexpr std::size_t kSessionInfoLengthAt = 16;
inline constexpr std::size_t kSessionInfoOffsetAt = 20;
inline constexpr std::size_t kVariableCountAt = 24;
inline constexpr std::size_t kVariableHeadersOffsetAt = 28;
inline constexpr std::size_t kBufferCountAt = 32;
inline constexpr std::size_t kBufferLengthAt = 36;
inline constexpr std::size_t kBufferDescriptorsAt = 48;

// One descriptor per data buffer, in the header.
inline constexpr std::size_t kBufferDescriptorSize = 16;
inline constexpr std::size_t kTickCountInDescriptor = 0;
inline constexpr std::size_t kOffsetInDescriptor = 4;

// One variable header per variable, at the variable-headers offset.
inline constexpr std::size_t kVariableHeaderSize = 144;
inline constexpr std::size_t kTypeInVariable = 0;
inline constexpr std::size_t kOffsetInVariable = 4;  // into a data buffer
inline constexpr std::size_t kCountInVariable = 8;   // array length
inline constexpr std::size_t kCountAsTimeInVariable = 12;
inline constexpr std::size_t kNameInVariable = 16;
inline constexpr std::size_t kNameSize = 32;
inline constexpr std::size_t kDescriptionInVariable = 48;
inline constexpr std::size_t kDescriptionSize = 64;
inline constexpr std::size_t kUnitInVariable = 112;
inline constexpr std::size_t kUnitSize = 32;

inline constexpr std::int32_t kConnectedBit = 1;
inline constexpr int kMaxBuffers = 4;
// Far above what the simulator publishes (a few hundred); a larger count is
// taken for a broken header rather than read.
inline constexpr int kMaxVariables = 8192;
// The layout version this reader and writer speak.
inline constexpr std::int32_t kVersion = 2;

}  // namespace telemetry_layout

// The type of a variable's values.
enum class TelemetryValueType : std::int32_t {
  character = 0,  // 1 byte
  boolean = 1,    // 1 byte
  integer = 2,    // 4 bytes, signed
  bit_field = 3,  // 4 bytes, unsigned
  float32 = 4,    // 4-byte float
  float64 = 5,    // 8-byte float
};

// The size of one value of `type`, or 0 for a type the layout does not know.
constexpr std::size_t telemetry_value_size(std::int32_t type) {
  switch (type) {
    case 0:
    case 1:
      return 1;
    case 2:
    case 3:
    case 4:
      return 4;
    case 5:
      return 8;
    default:
      return 0;
  }
}

}  // namespace quorvant::platform
