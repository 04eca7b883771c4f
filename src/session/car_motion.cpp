/*
 * Reads speed and track state from a telemetry record, with a default when the record is not an
 * object or lacks the field.
 */
#include "session/car_motion.h"

#include "core/json_truth.h"

namespace quorvant::session {

namespace {

// The pointer refers into the record and is valid only while that is alive and unchanged.
const Json* member(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(name);
  return it == record.end() ? nullptr : &*it;
}

}  // namespace

double telemetry_speed(const Json& telemetry) {
  const Json* speed = member(telemetry, "speed");
  return speed != nullptr && speed->is_number() ? speed->get<double>() : 0.0;
}

bool telemetry_on_track(const Json& telemetry) {
  const Json* on_track = member(telemetry, "is_on_track");
  return on_track != nullptr && core::json_truthy(*on_track);
}

}  // namespace quorvant::session
