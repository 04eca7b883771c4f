#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "core/snapshot.h"

namespace quorvant::telemetry {

// The telemetry record: the compact, defaulted view of the car and the lap
// that the rest of the daemon uses, derived from one read's raw variable map.

// The sections of that read that name the track and the car; nullptr for a
// section that has no entry.
struct RecordSections {
  const Json* weekend_info = nullptr;
  const Json* driver_info = nullptr;
};

// The members of a record once the main loop has added "session_lap_num".
inline constexpr std::size_t kTelemetryRecordMembers = 23;

// The simulator variables the record reads, each at its place.
inline constexpr std::array<std::string_view, 16> kRecordVariableNames = {
    "RPM",
    "Speed",
    "Gear",
    "FuelLevel",
    "OilTemp",
    "WaterTemp",
    "TrackTempCrew",
    "AirTemp",
    "IsOnTrack",
    "PlayerCarInPitStall",
    "SessionState",
    "Lap",
    "LapCurrentLapTime",
    "LapBestLapTime",
    "LapDeltaToSessionBestLap",
    "PlayerCarIdx"};

// The place of `name` in kRecordVariableNames (a name the record reads).
consteval std::size_t record_variable_place(std::string_view name) {
  for (std::size_t i = 0; i < kRecordVariableNames.size(); ++i) {
    if (kRecordVariableNames[i] == name) return i;
  }
  throw std::logic_error("not a variable of the record");
}

// The value of the variable at `place` of kRecordVariableNames, as the raw
// variable map holds it; nullopt when it has none.
using RecordValues = std::function<std::optional<Json>(std::size_t place)>;

// Builds the record, from "rpm" to "car_name" (the main loop adds
// "session_lap_num"). "bindings" is a copy of `bindings` (the table, or its
// text as a binary value, which the JSON writer writes as its bytes). Throws
// std::runtime_error when the current lap time cannot be converted to
// milliseconds (plus infinity, or beyond 64-bit milliseconds).
Json build_telemetry_record(const RecordValues& values, RecordSections sections,
                            const Json& bindings);

// The record's "track_name", "track_layout" and "car_name".
struct RecordNames {
  Json track_name;
  Json track_layout;
  Json car_name;
};

// The names from the sections and the player's car index (`PlayerCarIdx`;
// nullopt when absent), as resolve_track_names and resolve_car_name give them.
RecordNames resolve_record_names(RecordSections sections,
                                 const std::optional<Json>& player_car_index);

// The same with the names resolved already (a reader of many snapshots keeps
// them while the sections and the player's car stay the same).
Json build_telemetry_record(const RecordValues& values, RecordNames names, const Json& bindings);

// The same with the values found in `raw` by name.
Json build_telemetry_record(const core::RawVariableMap& raw, RecordSections sections,
                            const Json& bindings);

// The variable's value; the integer 0 when it is absent or its value is null,
// false, zero or empty. NaN passes.
Json zero_default(const std::optional<Json>& value);

// `value` when it is a number above zero (plus infinity passes); otherwise 0.
Json positive_only(const Json& value);

// `value` when it is a finite number; otherwise 0.
Json finite_only(const Json& value);

// Seconds to whole milliseconds, truncated toward zero; 0 unless `lap_time`
// is a number above zero. Throws std::runtime_error for plus infinity and for
// a time whose milliseconds exceed 64 bits.
std::int64_t lap_time_milliseconds(const Json& lap_time);

// "track_name" and "track_layout" from the "WeekendInfo" section.
std::pair<Json, Json> resolve_track_names(const Json* weekend_info);

// "car_name" from the "DriverInfo" section and the player's car index
// (`PlayerCarIdx`; nullopt when absent, which counts as 0).
Json resolve_car_name(const Json* driver_info, const std::optional<Json>& player_car_index);

}  // namespace quorvant::telemetry
