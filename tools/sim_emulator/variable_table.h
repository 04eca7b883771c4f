#pragma once

#include <vector>

#include "platform/telemetry_variable_spec.h"

namespace quorvant::sim_emulator {

// The variable table the emulated simulator publishes, in the simulator's
// order (names, types, array lengths and units as the real one publishes).
std::vector<platform::TelemetryVariableSpec> simulator_variables();

}  // namespace quorvant::sim_emulator
