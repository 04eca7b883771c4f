#pragma once

#include <string>

#include "core/daemon_state.h"

namespace quorvant::daemon {

// The daemon's state members as a recording keeps them: a JSON object of
// "session_active", "last_lap_completed", "command_active",
// "session_timer_started", "session_start_time", "session_limits",
// "kick_pending", "kick_in_progress", "missed_session_in_progress",
// "time_remaining_sec" and "start_timeout_sec", in the status document's
// order and written as it writes them, at wall time `now`. The countdowns are
// null when they cannot be computed (the status document would fail then).
std::string recorded_state_json(const core::DaemonFields& f, double now);

}  // namespace quorvant::daemon
