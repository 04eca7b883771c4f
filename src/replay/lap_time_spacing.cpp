/*
 * Finds where two variables lie in a frame, reads both as raw four-byte values and compares them
 * with those of the frame published before. hold_before() only answers how long to wait;
 * published() must follow for each frame sent, as it records what the next comparison is made
 * against.
 */
#include "replay/lap_time_spacing.h"

#include <cstring>

#include "platform/telemetry_variable_table.h"

namespace quorvant::replay {

namespace {

std::optional<std::size_t> offset_of(const platform::TelemetryVariableTable& table,
                                     const char* name, platform::TelemetryValueType type,
                                     std::int32_t buffer_length) {
  const platform::TelemetryVariable* variable = table.find(name);
  // The whole value must end inside the buffer, not just begin there.
  if (variable == nullptr || variable->value_type() != type || variable->end() == 0 ||
      variable->end() > static_cast<std::size_t>(buffer_length)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(variable->offset);
}

}  // namespace

void LapTimeSpacing::use_layout(const recording::VariableLayout& layout) {
  if (layout == layout_) return;  // a file that goes on from the one before
  layout_ = layout;
  const auto table =
      platform::TelemetryVariableTable::parse(layout.variable_headers, layout.variable_count);
  lap_offset_ =
      offset_of(table, "Lap", platform::TelemetryValueType::integer, layout.buffer_length);
  time_offset_ = offset_of(table, "LapLastLapTime", platform::TelemetryValueType::float32,
                           layout.buffer_length);
  // Values read under the old layout say nothing about the new one, so its first frame is never
  // held.
  last_.reset();
  lap_seen_at_.reset();
}

std::optional<LapTimeSpacing::Values> LapTimeSpacing::values(
    std::span<const std::byte> frame) const {
  if (!lap_offset_ || !time_offset_ || frame.size() < *lap_offset_ + 4 ||
      frame.size() < *time_offset_ + 4) {
    return std::nullopt;
  }
  Values out{};
  std::memcpy(&out.lap, frame.data() + *lap_offset_, 4);
  std::memcpy(&out.time_bits, frame.data() + *time_offset_, 4);
  return out;
}

double LapTimeSpacing::hold_before(std::span<const std::byte> frame, double now_s) const {
  if (!lap_seen_at_ || !last_) return 0;
  const auto now = values(frame);
  // Bits are compared rather than floats, since a NaN would differ even from itself.
  if (!now || now->time_bits == last_->time_bits) return 0;
  // With the lap change published at 10.00 s and the time's frame due at 10.02 s, the hold is 0.13
  // s.
  const double apart = now_s - *lap_seen_at_;
  return apart < kApartSeconds ? kApartSeconds - apart : 0;
}

void LapTimeSpacing::published(std::span<const std::byte> frame, double now_s) {
  const auto now = values(frame);
  if (!now) return;
  // This comes before the lap check so that a frame changing both values still starts a new wait.
  if (last_ && now->time_bits != last_->time_bits) lap_seen_at_.reset();
  if (last_ && now->lap != last_->lap) lap_seen_at_ = now_s;
  last_ = now;
}

}  // namespace quorvant::replay
