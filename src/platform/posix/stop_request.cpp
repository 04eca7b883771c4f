/*
 * Both stop requests go through request_stop_of() and differ only in the guard name that picks the
 * daemon or its supervisor.
 */
#include "platform/stop_request.h"

#include "platform/posix/abstract_socket_guard.h"

namespace quorvant::platform {

StopRequest request_daemon_stop(std::chrono::milliseconds patience) {
  return request_stop_of(kAbstractGuardName, patience);
}

StopRequest request_supervisor_stop(std::chrono::milliseconds patience) {
  return request_stop_of(kAbstractSupervisorGuardName, patience);
}

}  // namespace quorvant::platform
