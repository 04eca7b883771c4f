#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/snapshot.h"
#include "telemetry_image.h"
#include "telemetry_writer/telemetry_memory_writer.h"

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

// The simulator's side of the same race, laid out in memory the caller owns
// (a memory file, say): step() moves one per-car array in `moved_every` and
// publishes the next tick, as the simulator does 60 times a second. The
// player's own values stay put (a car parked in the pits), so the daemon
// sees no laps and posts nothing to the backend.
class FullGridSimulator {
 public:
  // The bytes the image takes.
  static std::size_t image_size();

  // Lays the race out in `memory` (at least image_size() bytes), published
  // and connected.
  explicit FullGridSimulator(std::span<std::byte> memory);

  void step(int moved_every);

 private:
  FullGridSimulator(std::span<std::byte> memory,
                    const std::vector<quorvant::platform::TelemetryVariableSpec>& variables);

  quorvant::telemetry_writer::TelemetryMemoryWriter writer_;
  std::vector<quorvant::platform::TelemetryVariableSpec> arrays_;  // the per-car arrays, which move
  int steps_ = 0;
};

// A binding table of the usual size.
quorvant::Json typical_bindings();
