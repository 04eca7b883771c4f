#pragma once

#include <memory>

#include "platform/instance_guard.h"

namespace quorvant::platform {

// The machine-wide single-instance guard of this platform.
std::unique_ptr<InstanceGuard> make_instance_guard();

// The supervisor's own guard, beside the daemon's: one supervisor a machine.
std::unique_ptr<InstanceGuard> make_supervisor_guard();

}  // namespace quorvant::platform
