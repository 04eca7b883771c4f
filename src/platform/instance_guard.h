#pragma once

#include "platform/stop_signal.h"

namespace quorvant::platform {

// The outcome of taking the machine-wide single-instance guard.
enum class InstanceCheck {
  held,             // the guard is ours until the process ends
  already_running,  // another daemon holds it
  null_handle,      // the guard could not be created: refused like already_running
  no_guard,         // the system has no such facility: run without a guard
};

// "Global\QuorvantDaemonMutex" on Windows; a machine-wide equivalent elsewhere.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // Takes the guard; never throws (any unexpected failure gives no_guard).
  virtual InstanceCheck check_single_instance() = 0;

  // Once the guard is held: raises `stop` when another process asks this one
  // to stop (request_daemon_stop in stop_request.h); requests made since the
  // guard was taken are not lost. Nothing for a guard without that facility.
  // `stop` must outlive this object.
  virtual void listen_for_stop(StopSignal& stop) { (void)stop; }
};

}  // namespace quorvant::platform
