#pragma once

#include <stdexcept>

#include "base/json.h"

namespace quorvant::core {

// The one reading of a stored session limits record, shared by the session
// supervisor and the status document.

inline constexpr double kDefaultSessionMinutes = 10;

// The start timeout: a driver who has not moved this long after the session
// opened is sent to the back of the queue (strictly more than this many
// seconds); the status document counts it down.
inline constexpr double kStartTimeoutSeconds = 300;

// "session_max_minutes" in minutes: absent or null count as 10 (null is
// stored only by the session sync and is no number of minutes); 0 means an
// untimed session. Throws std::runtime_error for any other non-number.
double session_max_minutes(const Json& limits);

// "session_grace_period_finish_lap" by its truth value; absent counts as true.
bool session_grace_enabled(const Json& limits);

}  // namespace quorvant::core
