#pragma once

#include <cstdint>
#include <optional>

namespace quorvant::core {

// Ticks a completed lap may wait for the simulator to publish its time; the
// wait is given up in the 21st tick after the lap number rose.
inline constexpr std::int64_t kLapWaitBound = 20;

// How a lap's time is found: the lap number rises first, and the simulator
// publishes "LapLastLapTime" a few ticks later. The lap is timed at the first
// tick after the rise whose time differs from the one seen at the rise and is
// positive. The daemon's lap capture and a recording's timeline both follow
// this rule, tick by tick (a recorded frame is one tick).
struct LapTimeWatch {
  std::optional<std::int64_t> pending_lap;  // the lap that waits for its time
  std::int64_t waited = 0;                  // ticks since its rise
  double time_at_rise = 0;                  // LapLastLapTime when it rose
};

// What one tick decided.
struct LapTimeStep {
  std::optional<std::int64_t> timed_lap;  // this lap got `lap_time`
  double lap_time = 0;
  std::optional<std::int64_t> given_up_lap;  // no time came within the bound
};

// Advances `watch` by one tick that read `lap_number` and `last_lap_time`;
// `last_seen_lap` is the lap number of the tick before (none after a break).
// A pending lap is settled before a new rise in the same tick starts a wait.
LapTimeStep step_lap_time(LapTimeWatch& watch, std::int64_t lap_number, double last_lap_time,
                          const std::optional<std::int64_t>& last_seen_lap);

}  // namespace quorvant::core
