#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "recording/recording_types.h"

namespace quorvant::replay {

// Keeps a lap change and the lap's time apart in played time, whatever the
// speed. The simulator publishes "LapLastLapTime" a few frames after "Lap"
// rises, and a daemon takes the time only from a tick after the one that saw
// the rise: played fast, both would land in one of its ticks (50 ms) and the
// lap would go untimed. The frame that brings the time is held back until
// kApartSeconds after the one that brought the lap, the pace going on after.
class LapTimeSpacing {
 public:
  // Three of a daemon's ticks: at least one of them reads a frame in between.
  static constexpr double kApartSeconds = 0.15;

  // The frames' layout from now on (no integer "Lap" or float
  // "LapLastLapTime": nothing is held).
  void use_layout(const recording::VariableLayout& layout);

  // Seconds to hold `frame` (a buffer of the layout) back before it is
  // published at clock time `now_s`; then published() for it.
  double hold_before(std::span<const std::byte> frame, double now_s) const;
  // `frame` was published at clock time `now_s`.
  void published(std::span<const std::byte> frame, double now_s);
  // The simulator went away: what was waiting is gone.
  void forget() { lap_seen_at_.reset(); }

 private:
  struct Values {
    std::int32_t lap;
    std::uint32_t time_bits;
  };
  std::optional<Values> values(std::span<const std::byte> frame) const;

  recording::VariableLayout layout_;
  std::optional<std::size_t> lap_offset_;
  std::optional<std::size_t> time_offset_;
  std::optional<Values> last_;         // of the frame published last
  std::optional<double> lap_seen_at_;  // a lap change published, its time not yet
};

}  // namespace quorvant::replay
