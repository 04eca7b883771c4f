#pragma once

#include <cstdint>

#include "base/json.h"
#include "session/lap_timing.h"

namespace quorvant::session {

// Where a lap was driven, as the capturing tick's telemetry record names it.
struct LapPlace {
  Json track_name;
  Json track_layout;
  Json car_name;
};

// "track_name", "track_layout" and "car_name" of the record; an absent one
// reads as "Unknown Track", "" and "Unknown Car". A present value is kept as it
// is (the reader may have published null).
LapPlace lap_place(const Json& telemetry);

// Everything known about a lap at the moment it is captured.
struct CompletedLap {
  std::int64_t lap_number = 0;
  std::int64_t session_lap_count = 0;
  double lap_time = 0;
  double target_time = 0;  // 0: there was no target
  LapVerdict verdict;
  LapPlace place;
  double timestamp = 0;
};

// The lap record shown as "last_lap_completed", members in their fixed order.
Json lap_record(const CompletedLap& lap);

// The body handed to the backend's lap post, members in their fixed order.
Json lap_payload(const CompletedLap& lap);

}  // namespace quorvant::session
