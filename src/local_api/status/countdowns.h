#pragma once

#include "base/json.h"
#include "core/daemon_state.h"
#include "core/session_limits.h"

namespace quorvant::local_api {

// "time_remaining_sec" and "start_timeout_sec". Each is never negative; a
// countdown that has run out, or does not apply, is the integer 0, a running
// one a floating-point number.
struct Countdowns {
  Json time_remaining_sec;
  Json start_timeout_sec;
};

// The countdowns at wall-clock time `now`, by the phase of the session in
// `f` (as read for one document):
//   driving (active, timer started): M*60 - (now - start) left, 0 to start;
//   waiting (active, timer not started): M*60 (an integer when M is one) and
//     300 - (now - enter), or the integer 300 while the enter time is unset;
//   no session: both the integer 0.
// M is "session_max_minutes" read as the supervisor reads it. Throws
// std::runtime_error when an open session's M is not a number.
Countdowns compute_countdowns(const core::DaemonFields& f, double now);

}  // namespace quorvant::local_api
