#include "platform/instance_guard_factory.h"

#include "platform/win32/mutex_instance_guard.h"

namespace quorvant::platform {

std::unique_ptr<InstanceGuard> make_instance_guard() {
  return std::make_unique<MutexInstanceGuard>();
}

std::unique_ptr<InstanceGuard> make_supervisor_guard() {
  return std::make_unique<MutexInstanceGuard>(kSupervisorMutexName, kSupervisorStopEventName);
}

}  // namespace quorvant::platform
