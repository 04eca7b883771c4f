#include "telemetry/telemetry_record.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/json_truth.h"

namespace quorvant::telemetry {

namespace {

// Whether `value` is a number above zero (booleans are not numbers here).
bool above_zero(const Json& value) {
  // The integer kinds are compared in their own types, so large values are not rounded through a
  // double. NaN fails the comparison and counts as not above zero.
  switch (value.type()) {
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() > 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() > 0;
    case Json::value_t::number_float:
      return value.get<double>() > 0.0;
    default:
      return false;
  }
}

// The value of `key` in the map `map`, or nullptr.
const Json* member(const Json& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

bool non_empty_map(const Json* section) {
  return section != nullptr && section->is_object() && !section->empty();
}

}  // namespace

// A floating 0.0 also comes back as the integer 0, so the JSON type can change along with the
// default.
Json zero_default(const std::optional<Json>& value) {
  if (value && core::json_truthy(*value)) return *value;  // NaN is a true value
  return 0;
}

Json positive_only(const Json& value) {
  return above_zero(value) ? value : Json(0);
}

// Needed after zero_default, which lets NaN and the infinities through.
Json finite_only(const Json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) return value;
  if (value.is_number_float() && std::isfinite(value.get<double>())) return value;
  return 0;
}

std::int64_t lap_time_milliseconds(const Json& lap_time) {
  if (!above_zero(lap_time)) return 0;
  // For example, 83.4567 seconds become 83456.7 and are returned as 83456.
  const double milliseconds = lap_time.get<double>() * 1000.0;
  // 2^63 is exactly representable; every double below it fits an int64.
  if (!(milliseconds < 9223372036854775808.0)) {
    throw std::runtime_error("cannot convert the current lap time " + lap_time.dump() +
                             " to milliseconds");
  }
  return static_cast<std::int64_t>(milliseconds);  // truncates toward zero
}

std::pair<Json, Json> resolve_track_names(const Json* weekend_info) {
  Json name = "Unknown Track";
  Json layout = "";
  if (!non_empty_map(weekend_info)) return {name, layout};
  const Json* display = member(*weekend_info, "TrackDisplayName");
  // An empty display name falls through to "TrackName", which is taken as it stands, even when
  // empty. With "" and "spa" the result is "spa".
  if (display != nullptr && core::json_truthy(*display)) {
    name = *display;
  } else if (const Json* track = member(*weekend_info, "TrackName")) {
    name = *track;
  }
  if (const Json* config = member(*weekend_info, "TrackConfigName")) layout = *config;
  return {name, layout};
}

// The first driver whose "CarIdx" equals the player's index decides the name; later entries are
// not tried, even if that one has no usable name.
Json resolve_car_name(const Json* driver_info, const std::optional<Json>& player_car_index) {
  const Json unknown = "Unknown Car";
  if (!non_empty_map(driver_info)) return unknown;
  const Json index = player_car_index.value_or(Json(0));
  const Json* drivers = member(*driver_info, "Drivers");
  if (drivers == nullptr || !drivers->is_array()) return unknown;
  const Json no_index;
  for (const Json& entry : *drivers) {
    // An entry that is not a map ends the search, as a failed lookup would.
    if (!entry.is_object()) return unknown;
    const Json* car_index = member(entry, "CarIdx");
    // An entry without "CarIdx" compares as null, so it does not match the default index 0.
    if ((car_index != nullptr ? *car_index : no_index) != index) continue;
    const Json* screen_name = member(entry, "CarScreenName");
    if (screen_name != nullptr && core::json_truthy(*screen_name)) return *screen_name;
    if (const Json* path = member(entry, "CarPath")) return *path;
    return unknown;
  }
  return unknown;
}

namespace {

consteval std::size_t place_of(std::string_view name) {
  return record_variable_place(name);
}

}  // namespace

RecordNames resolve_record_names(RecordSections sections,
                                 const std::optional<Json>& player_car_index) {
  auto [track_name, track_layout] = resolve_track_names(sections.weekend_info);
  return {std::move(track_name), std::move(track_layout),
          resolve_car_name(sections.driver_info, player_car_index)};
}

Json build_telemetry_record(const core::RawVariableMap& raw, RecordSections sections,
                            const Json& bindings) {
  return build_telemetry_record(
      [&raw](std::size_t place) { return raw.get(kRecordVariableNames[place]); }, sections,
      bindings);
}

Json build_telemetry_record(const RecordValues& values, RecordSections sections,
                            const Json& bindings) {
  return build_telemetry_record(
      values, resolve_record_names(sections, values(place_of("PlayerCarIdx"))), bindings);
}

Json build_telemetry_record(const RecordValues& values, RecordNames names, const Json& bindings) {
  const auto zero = [&values](std::size_t place) { return zero_default(values(place)); };
  const auto unchanged = [&values](std::size_t place, Json fallback) {
    std::optional<Json> value = values(place);
    return value ? std::move(*value) : std::move(fallback);
  };
  const Json lap = zero(place_of("Lap"));
  const Json lap_time = zero(place_of("LapCurrentLapTime"));
  const Json delta = finite_only(zero(place_of("LapDeltaToSessionBestLap")));

  // The keys are distinct by construction, so members go straight to the end
  // of the object instead of through a search of the ones already there; the
  // room includes the main loop's "session_lap_num".
  Json record = Json::object();
  auto& members = record.get_ref<Json::object_t&>();
  members.reserve(kTelemetryRecordMembers);
  const auto add = [&members](const char* key, Json value) {
    members.emplace_back(key, std::move(value));
  };
  add("rpm", zero(place_of("RPM")));
  add("speed", zero(place_of("Speed")));
  add("gear", unchanged(place_of("Gear"), 0));
  add("fuel_level", zero(place_of("FuelLevel")));
  add("oil_temp_c", zero(place_of("OilTemp")));
  add("water_temp_c", zero(place_of("WaterTemp")));
  add("track_temp_c", zero(place_of("TrackTempCrew")));
  add("air_temp_c", zero(place_of("AirTemp")));
  add("is_on_track", unchanged(place_of("IsOnTrack"), false));
  add("is_in_pit_stall", unchanged(place_of("PlayerCarInPitStall"), false));
  add("session_state", unchanged(place_of("SessionState"), 0));
  add("lap", lap);
  add("lap_time", positive_only(lap_time));
  add("best_lap", positive_only(zero(place_of("LapBestLapTime"))));
  add("lap_delta_best", delta);
  add("live_lap_num", lap);
  add("live_lap_time", lap_time_milliseconds(lap_time));
  add("live_lap_delta", delta);
  add("bindings", bindings);
  add("track_name", std::move(names.track_name));
  add("track_layout", std::move(names.track_layout));
  add("car_name", std::move(names.car_name));
  return record;
}

}  // namespace quorvant::telemetry
