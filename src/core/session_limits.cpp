/*
 * Reads two session limits from a Json record, with defaults when the record is not an object or
 * lacks the key.
 */
#include "core/session_limits.h"

#include "core/json_truth.h"

namespace quorvant::core {

double session_max_minutes(const Json& limits) {
  if (!limits.is_object()) return kDefaultSessionMinutes;
  auto it = limits.find("session_max_minutes");
  if (it == limits.end() || it->is_null()) return kDefaultSessionMinutes;
  if (!it->is_number()) throw std::runtime_error("session_max_minutes is not a number");
  return it->get<double>();
}

bool session_grace_enabled(const Json& limits) {
  if (!limits.is_object()) return true;
  auto it = limits.find("session_grace_period_finish_lap");
  // A stored null is not absent: json_truthy decides it.
  return it == limits.end() || json_truthy(*it);
}

}  // namespace quorvant::core
