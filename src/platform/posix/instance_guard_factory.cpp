/*
 * Makes two guards of one class on different abstract socket names, so holding one does not block
 * the other.
 */
#include "platform/instance_guard_factory.h"

#include "platform/posix/abstract_socket_guard.h"

namespace quorvant::platform {

std::unique_ptr<InstanceGuard> make_instance_guard() {
  return std::make_unique<AbstractSocketGuard>();
}

std::unique_ptr<InstanceGuard> make_supervisor_guard() {
  return std::make_unique<AbstractSocketGuard>(kAbstractSupervisorGuardName);
}

}  // namespace quorvant::platform
