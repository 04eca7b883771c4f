/*
 * Picks the target for a lap, judges the lap against it and words the log line from that verdict.
 */
#include "session/lap_timing.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorvant::session {

double lap_target_time(double global_personal_best, double session_best) {
  if (global_personal_best > 0 && session_best > 0) {
    return std::min(global_personal_best, session_best);
  }
  if (global_personal_best == 0 && session_best > 0) return session_best;
  return global_personal_best;
}

LapVerdict judge_lap(double lap_time, double target_time) {
  // A lap of 91.5 against a target of 92 gives true and -0.5; a lap of 92 gives false and 0.
  if (target_time > 0) return {lap_time < target_time, lap_time - target_time};
  return {true, 0.0};
}

std::string lap_completed_line(std::int64_t lap_number, double lap_time,
                               const LapVerdict& verdict) {
  if (verdict.is_new_best)
    return fmt::format("Lap {} completed: {:.3f}s NEW BEST!", lap_number, lap_time);
  // The plus sign is fixed text, which fits because judge_lap gives a lap that is no new best a
  // delta of 0 or more.
  return fmt::format("Lap {} completed: {:.3f}s (+{:.3f}s)", lap_number, lap_time,
                     verdict.delta_to_best);
}

}  // namespace quorvant::session
