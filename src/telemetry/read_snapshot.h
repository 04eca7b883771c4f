#pragma once

#include <memory>

#include "base/json.h"
#include "core/snapshot.h"

namespace quorvant::platform {
class SimulatorInterface;
}

namespace quorvant::telemetry {

// One reading of the simulator: the telemetry record (still without
// "session_lap_num") and the raw variable map.
struct SnapshotReading {
  Json telemetry;
  std::shared_ptr<const core::RawVariableMap> raw;
};

// Freezes the simulator's latest data and reads it: every variable and the
// sections "WeekendInfo", "DriverInfo" and "SessionInfo" into the raw
// variable map (a variable or section whose read fails has no entry), and
// the telemetry record built from it with a copy of `bindings`. Main thread
// only. Throws std::runtime_error when the freeze or the list of variables
// fails, or when the current lap time cannot be turned into milliseconds.
SnapshotReading read_snapshot(platform::SimulatorInterface& sim, const Json& bindings);

}  // namespace quorvant::telemetry
