#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace quorvant::controls {

// The session limits an "enter_car" command opens its session with.
struct DerivedLimits {
  Json record;                        // the session limits record to store
  std::vector<std::string> warnings;  // what was ignored, one line each
};

// Derives the session limits from the command's arguments: the member
// "sessionLimits" when there is one, else the arguments themselves (a value
// that is not an object counts as an empty object); "session_max_minutes"
// becomes 10 when it is missing, false by its truth value, or not a number;
// a missing "session_grace_period_finish_lap" becomes true. Every other
// member is kept as given. Never throws.
DerivedLimits derive_session_limits(const Json& limits);

// The log line of an opened session, with the stored minutes as given (10,
// 12.5, 10.0) and the grace flag by its truth value (True/False).
std::string session_active_message(const Json& record);

}  // namespace quorvant::controls
