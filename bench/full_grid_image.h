#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/snapshot.h"
#include "telemetry_image.h"

// A busy race as the simulator would publish it: the recorded session's 205
// variables plus per-car arrays up to 300 variables, every array filled for
// 64 cars with values that need all their digits, and session info with 60
// drivers. Published and connected.
std::unique_ptr<quorvant::testing::TelemetryImage> full_grid_image();

// The recorded session info with `drivers` entries in DriverInfo's list.
std::string session_info_with_drivers(int drivers);

// `count` snapshots as the main loop publishes them on a full grid, one tick
// apart: read with the real reader; between reads one variable in
// `moved_every` takes new values (1: every one).
std::vector<quorvant::core::Snapshot> full_grid_snapshots(int count, int moved_every = 1);

// A binding table of the usual size.
quorvant::Json typical_bindings();
