#pragma once

#include <chrono>

namespace quorvant::platform {

// The outcome of asking the running daemon to stop.
enum class StopRequest {
  stopped,        // it was asked and has ended
  not_running,    // no daemon runs (for this user) on this machine
  still_running,  // it was asked but did not end in time
  refused,        // the system refused the request (another user's daemon)
};

// Asks the daemon that holds the instance guard to stop as Ctrl+C does (see
// InstanceGuard::listen_for_stop) and waits up to `patience` for it to end.
StopRequest request_daemon_stop(std::chrono::milliseconds patience);

// The same for the supervisor, which stops its daemon before it ends.
StopRequest request_supervisor_stop(std::chrono::milliseconds patience);

}  // namespace quorvant::platform
