#pragma once

#include <cstdint>
#include <string>

namespace quorvant::session {

// How a completed lap is judged against the best laps.

// The time a lap is compared with: the smaller of the driver's personal best
// and the session best when both are set (greater than 0), else whichever is
// set, else 0 (no target).
double lap_target_time(double global_personal_best, double session_best);

struct LapVerdict {
  bool is_new_best = true;
  double delta_to_best = 0.0;  // lap time minus target; 0.0 without a target
};

// A lap is a new best when it is faster than the target; a lap equal to the
// target is not. Without a target every lap is a new best with delta 0.0.
LapVerdict judge_lap(double lap_time, double target_time);

// "Lap {n} completed: {t}s NEW BEST!" or "Lap {n} completed: {t}s (+{delta}s)",
// times with three decimals.
std::string lap_completed_line(std::int64_t lap_number, double lap_time, const LapVerdict& verdict);

}  // namespace quorvant::session
