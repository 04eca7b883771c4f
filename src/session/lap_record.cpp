/*
 * Builds the JSON forms of a captured lap: the place is read from telemetry first, then stored in
 * the lap and copied into both the state record and the backend body.
 */
#include "session/lap_record.h"

namespace quorvant::session {

namespace {

// A member that is present is returned even when null; the fallback covers an absent member and a
// record that is not an object.
Json member_or(const Json& record, const char* name, const char* fallback) {
  if (record.is_object()) {
    auto it = record.find(name);
    if (it != record.end()) return *it;
  }
  return fallback;
}

}  // namespace

LapPlace lap_place(const Json& telemetry) {
  return {member_or(telemetry, "track_name", "Unknown Track"),
          member_or(telemetry, "track_layout", ""),
          member_or(telemetry, "car_name", "Unknown Car")};
}

Json lap_record(const CompletedLap& lap) {
  Json record = Json::object();
  record["lap_number"] = lap.lap_number;
  record["session_lap_count"] = lap.session_lap_count;
  record["lap_time_sec"] = lap.lap_time;
  record["delta_to_best"] = lap.verdict.delta_to_best;
  record["is_new_best"] = lap.verdict.is_new_best;
  // The target the lap was judged against; the integer 0 when there was none.
  record["best_session_lap"] = lap.target_time > 0 ? Json(lap.target_time) : Json(0);
  record["track_name"] = lap.place.track_name;
  record["track_layout"] = lap.place.track_layout;
  record["car_name"] = lap.place.car_name;
  record["timestamp"] = lap.timestamp;
  return record;
}

// Carries only the lap itself: the verdict, target, session count and timestamp stay in the local
// record. "is_valid" is the same for every lap.
Json lap_payload(const CompletedLap& lap) {
  Json payload = Json::object();
  payload["lap_time_sec"] = lap.lap_time;
  payload["track_name"] = lap.place.track_name;
  payload["track_layout"] = lap.place.track_layout;
  payload["car_name"] = lap.place.car_name;
  payload["lap_number"] = lap.lap_number;
  payload["is_valid"] = true;
  return payload;
}

}  // namespace quorvant::session
