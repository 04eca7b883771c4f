#pragma once

#include "base/json.h"

namespace quorvant::session {

// How the session code reads the car's motion from a telemetry record.

// Below this speed (m/s) the car counts as stopped; above it, as moving.
// Exactly this speed is neither.
inline constexpr double kMovingSpeed = 1.0;

// "speed" in metres per second: absent or not a number reads as 0.
double telemetry_speed(const Json& telemetry);

// "is_on_track" by its truth value: absent reads as false.
bool telemetry_on_track(const Json& telemetry);

}  // namespace quorvant::session
