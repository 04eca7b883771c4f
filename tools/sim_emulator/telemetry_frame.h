#pragma once

#include <map>
#include <string>

#include "sim_emulator/car.h"

namespace quorvant::sim_emulator {

// The values of one simulator tick, by variable name. An array variable gets
// its value at index 0 (the player's car); its other elements are -1, as the
// simulator shows empty car slots. Variables not named here are published as
// zero.
using FrameValues = std::map<std::string, double, std::less<>>;

// Builds the tick's values from the car, the tick number and the seconds
// since the session began.
FrameValues telemetry_frame(const CarState& car, int tick, double session_time);

}  // namespace quorvant::sim_emulator
