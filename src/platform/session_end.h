#pragma once

#include "platform/stop_signal.h"

namespace quorvant::platform {

// Raises `stop` when the user logs off or the system shuts down, and holds
// the end of the session back a few seconds so the daemon can leave cleanly.
// Windows: a hidden window on a thread of its own answers WM_QUERYENDSESSION
// and WM_ENDSESSION (console programs that use windows get no console event
// for log-off). Elsewhere nothing: the session manager's SIGTERM is the
// interrupt. `stop` must outlive the process's threads.
void watch_for_session_end(StopSignal& stop);

}  // namespace quorvant::platform
