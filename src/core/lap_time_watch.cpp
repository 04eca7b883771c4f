/*
 * Decides, one tick at a time, whether a waiting lap gets its time, is given up or goes on
 * waiting; the caller's `watch` carries the state between calls.
 */
#include "core/lap_time_watch.h"

namespace quorvant::core {

LapTimeStep step_lap_time(LapTimeWatch& watch, std::int64_t lap_number, double last_lap_time,
                          const std::optional<std::int64_t>& last_seen_lap) {
  LapTimeStep step;
  if (watch.pending_lap) {
    ++watch.waited;
    if (last_lap_time != watch.time_at_rise && last_lap_time > 0) {
      step.timed_lap = watch.pending_lap;
      step.lap_time = last_lap_time;
      watch = {std::nullopt, 0, last_lap_time};
    } else if (watch.waited > kLapWaitBound) {
      step.given_up_lap = watch.pending_lap;
      watch = {std::nullopt, 0, last_lap_time};
    }
  }
  if (last_seen_lap && lap_number > *last_seen_lap) {
    // On a rise from 4 to 5, lap 4 waits; the time read now is the old one that later ticks
    // compare against.
    watch = {lap_number - 1, 0, last_lap_time};
  }
  return step;
}

}  // namespace quorvant::core
