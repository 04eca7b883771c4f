/*
 * Computes the byte layout of a shared telemetry image and writes into it without taking a lock.
 * plan_image() checks a shape and derives the offsets; size() tells a caller how much memory to
 * provide, and the constructor runs the same plan again before it lays out that memory. Later
 * calls rewrite only data areas and single header fields. Tick counts in the shared header decide
 * which data buffer is overwritten, while session_info_area_ remembers which text area is current.
 * The memory belongs to the caller and must outlive the block.
 */
#include "telemetry_writer/telemetry_block.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/shared_memory_access.h"
#include "platform/telemetry_memory_header.h"
#include "platform/telemetry_memory_layout.h"

namespace quorvant::telemetry_writer {

namespace layout = platform::telemetry_layout;

namespace {

// Marks a buffer that is being rewritten; below every real tick count, so a
// reader never takes it for the newest.
constexpr std::int32_t kRewriting = std::numeric_limits<std::int32_t>::min();

// Works for any alignment above zero, not just powers of two: align_up(100, 16) is 115 / 16 * 16 =
// 112, and an exact multiple stays as it is.
std::size_t align_up(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Where everything of an image lies.
struct ImagePlan {
  // Offsets count bytes from the start of the image, the form in which the header stores them.
  std::size_t session_info_at[2] = {0, 0};
  std::size_t session_info_capacity = 0;
  std::vector<std::size_t> buffers_at;
  std::size_t total = 0;
};

ImagePlan plan_image(const TelemetryBlockShape& shape) {
  // Two buffers are the least that leave one untouched while another is rewritten.
  if (shape.buffer_count < 2 || shape.buffer_count > layout::kMaxBuffers) {
    throw std::invalid_argument("a telemetry image has 2 to 4 buffers");
  }
  if (shape.session_info_capacity == 0 || shape.session_info_capacity > (1u << 30)) {
    throw std::invalid_argument("session-info capacity must be 1 byte to 1 GiB");
  }
  // A negative count must stop here, since the cast to size_t below would turn it into a huge
  // table.
  if (shape.variable_count < 0 || shape.variable_count > layout::kMaxVariables) {
    throw std::invalid_argument("too many variables for one telemetry image");
  }
  if (shape.buffer_length == 0 || shape.buffer_length > (1u << 30)) {
    throw std::invalid_argument("a data buffer must have 1 byte to 1 GiB");
  }
  ImagePlan plan;
  const std::size_t headers_end =
      layout::kHeaderSize +
      static_cast<std::size_t>(shape.variable_count) * layout::kVariableHeaderSize;
  // Rounding keeps the second text area and the first data buffer on 16-byte boundaries too.
  plan.session_info_capacity = align_up(shape.session_info_capacity, 16);
  plan.session_info_at[0] = align_up(headers_end, 16);
  plan.session_info_at[1] = plan.session_info_at[0] + plan.session_info_capacity;
  std::size_t at = plan.session_info_at[1] + plan.session_info_capacity;
  for (int i = 0; i < shape.buffer_count; ++i) {
    plan.buffers_at.push_back(at);
    // With a length of 100 and three buffers, they start 112 bytes apart and take 336 bytes
    // together.
    at += align_up(shape.buffer_length, 16);
  }
  plan.total = at;
  // The header holds sizes and offsets as signed 32-bit integers; this limit is what lets as_i32()
  // narrow them without loss.
  if (plan.total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::invalid_argument("telemetry image would exceed 2 GiB");
  }
  return plan;
}

std::int32_t as_i32(std::size_t value) {
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::size_t TelemetryBlock::size(const TelemetryBlockShape& shape) {
  return plan_image(shape).total;
}

TelemetryBlock::TelemetryBlock(std::span<std::byte> memory, const TelemetryBlockShape& shape,
                               std::span<const std::byte> variable_headers)
    : memory_(memory), shape_(shape) {
  // Every check comes before the memset, so a rejected call leaves the memory as it was.
  ImagePlan plan = plan_image(shape);
  if (memory.size() < plan.total) {
    throw std::invalid_argument("telemetry image needs " + std::to_string(plan.total) + " bytes");
  }
  if (reinterpret_cast<std::uintptr_t>(memory.data()) % 8 != 0) {
    throw std::invalid_argument("telemetry image memory must be 8-byte aligned");
  }
  if (variable_headers.size() !=
      static_cast<std::size_t>(shape.variable_count) * layout::kVariableHeaderSize) {
    throw std::invalid_argument("the variable table must have 144 bytes per variable");
  }
  // Keeps the rounded capacity, so that the header, the text limit and shape() agree on the real
  // size of an area. A request for 100 bytes becomes 112.
  shape_.session_info_capacity = plan.session_info_capacity;
  variable_headers_at_ = layout::kHeaderSize;
  session_info_at_[0] = plan.session_info_at[0];
  session_info_at_[1] = plan.session_info_at[1];
  buffers_at_ = std::move(plan.buffers_at);
  // Clears whatever the memory held, which also leaves both session texts empty. Bytes past
  // plan.total are not touched.
  std::memset(memory_.data(), 0, plan.total);
  platform::shared_memory::copy_in(memory_.data() + variable_headers_at_, variable_headers.data(),
                                   variable_headers.size());
  write_header();
}

void TelemetryBlock::write_header() {
  std::byte* base = memory_.data();
  platform::shared_memory::store_i32(base + layout::kVersionAt, shape_.version);
  platform::shared_memory::store_i32(base + layout::kStatusAt, 0);
  platform::shared_memory::store_i32(base + layout::kTickRateAt, shape_.tick_rate);
  platform::shared_memory::store_i32(base + layout::kSessionInfoUpdateAt, 0);
  // The length stays the whole area: each text is NUL-padded to it, so a
  // publication changes only the offset and the counter.
  platform::shared_memory::store_i32(base + layout::kSessionInfoLengthAt,
                                     as_i32(shape_.session_info_capacity));
  platform::shared_memory::store_i32(base + layout::kSessionInfoOffsetAt,
                                     as_i32(session_info_at_[0]));
  platform::shared_memory::store_i32(base + layout::kVariableCountAt, shape_.variable_count);
  platform::shared_memory::store_i32(base + layout::kVariableHeadersOffsetAt,
                                     as_i32(variable_headers_at_));
  platform::shared_memory::store_i32(base + layout::kBufferCountAt, as_i32(buffers_at_.size()));
  // This is the exact length, not the rounded distance between buffers; readers find each buffer
  // by the offset in its descriptor.
  platform::shared_memory::store_i32(base + layout::kBufferLengthAt, as_i32(shape_.buffer_length));
  for (std::size_t i = 0; i < buffers_at_.size(); ++i) {
    const std::size_t descriptor = layout::kBufferDescriptorsAt + i * layout::kBufferDescriptorSize;
    platform::shared_memory::store_i32(base + descriptor + layout::kTickCountInDescriptor, 0);
    platform::shared_memory::store_i32(base + descriptor + layout::kOffsetInDescriptor,
                                       as_i32(buffers_at_[i]));
  }
}

void TelemetryBlock::set_connected(bool connected) {
  // Stores the whole status word, so any other bit in it is cleared.
  platform::shared_memory::store_i32(memory_.data() + layout::kStatusAt,
                                     connected ? layout::kConnectedBit : 0);
}

// Overwrites the buffer with the lowest tick count: when three buffers hold 1, 2 and 3, tick 4
// goes into the first and tick 5 into the second. The caller must pass rising ticks, or the buffer
// just written would count as the oldest in the next call.
void TelemetryBlock::publish_buffer(std::span<const std::byte> data, std::int32_t tick) {
  if (data.size() != shape_.buffer_length) {
    throw std::invalid_argument("a data buffer of this image has " +
                                std::to_string(shape_.buffer_length) + " bytes, not " +
                                std::to_string(data.size()));
  }
  std::byte* base = memory_.data();
  std::size_t target = 0;
  std::int32_t oldest = std::numeric_limits<std::int32_t>::max();
  for (std::size_t i = 0; i < buffers_at_.size(); ++i) {
    const std::int32_t held = platform::shared_memory::load_i32(
        base + platform::tick_count_offset(static_cast<int>(i)), std::memory_order_relaxed);
    // The strict comparison keeps the first of equal counts, so a new image, all zeros, starts
    // with buffer 0.
    if (held < oldest) {
      oldest = held;
      target = i;
    }
  }
  std::byte* tick_at = base + platform::tick_count_offset(static_cast<int>(target));
  // The mark has to come before the first new byte; otherwise a reader could copy a mix of old and
  // new data under a tick that still looks valid.
  platform::shared_memory::store_i32(tick_at, kRewriting, std::memory_order_relaxed);
  platform::shared_memory::write_fence();
  platform::shared_memory::copy_in(base + buffers_at_[target], data.data(), data.size());
  // Stored last, so the new tick stands only over complete data.
  platform::shared_memory::store_i32(tick_at, tick);
}

void TelemetryBlock::publish_session_info(std::string_view text, std::int32_t update) {
  // Equality is refused as well, which keeps one byte for the closing NUL: a capacity of 112 takes
  // at most 111 bytes.
  if (text.size() >= shape_.session_info_capacity) {
    throw std::length_error("session info of " + std::to_string(text.size()) +
                            " bytes exceeds the image's capacity of " +
                            std::to_string(shape_.session_info_capacity - 1));
  }
  // Copying the full padded area wipes the tail of a longer text published here two calls ago.
  std::vector<std::byte> area(shape_.session_info_capacity, std::byte{0});
  std::memcpy(area.data(), text.data(), text.size());
  const int target = 1 - session_info_area_;
  platform::shared_memory::write_fence();
  platform::shared_memory::copy_in(memory_.data() + session_info_at_[target], area.data(),
                                   area.size());
  platform::shared_memory::store_i32(memory_.data() + layout::kSessionInfoOffsetAt,
                                     as_i32(session_info_at_[target]));
  // The counter moves after the offset, so a reader that reacts to the new count finds the offset
  // already changed.
  platform::shared_memory::store_i32(memory_.data() + layout::kSessionInfoUpdateAt, update);
  session_info_area_ = target;
}

}  // namespace quorvant::telemetry_writer
