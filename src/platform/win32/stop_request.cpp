#include "platform/stop_request.h"

#include "platform/win32/mutex_instance_guard.h"

namespace quorvant::platform {

StopRequest request_daemon_stop(std::chrono::milliseconds patience) {
  return request_stop_of(kMutexGuardName, kStopEventName, patience);
}

StopRequest request_supervisor_stop(std::chrono::milliseconds patience) {
  return request_stop_of(kSupervisorMutexName, kSupervisorStopEventName, patience);
}

}  // namespace quorvant::platform
