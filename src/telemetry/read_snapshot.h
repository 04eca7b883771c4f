#pragma once

#include <array>
#include <memory>
#include <optional>

#include "base/json.h"
#include "core/snapshot.h"
#include "telemetry/telemetry_record.h"

namespace quorvant::platform {
class SimulatorInterface;
struct TelemetryVariable;
class TelemetryVariableTable;
}  // namespace quorvant::platform

namespace quorvant::telemetry {

class FrameRawVariableMap;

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

// read_snapshot for one reader of many snapshots (the main loop): the
// variables the record reads are found once per variable table, not by name
// at every read.
class SnapshotReader {
 public:
  SnapshotReading read(platform::SimulatorInterface& sim, const Json& bindings);

 private:
  // The record's names, from the sections and the player's car they were
  // resolved from; the sections are held, so their addresses are not reused.
  const RecordNames& names_for(const FrameRawVariableMap& raw,
                               const std::optional<Json>& player_car_index);

  std::shared_ptr<const platform::TelemetryVariableTable> table_;
  std::array<const platform::TelemetryVariable*, kRecordVariableNames.size()>
      record_variables_{};  // nullptr: none
  struct NamesSource {
    std::shared_ptr<const Json> weekend_info, driver_info;
    std::optional<Json> player_car_index;
  };
  std::optional<NamesSource> names_source_;
  RecordNames names_;
};

}  // namespace quorvant::telemetry
