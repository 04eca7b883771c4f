#pragma once

#include <memory>

#include "platform/environment.h"
#include "platform/simulator.h"

namespace quorvant::platform {

// The simulator interface of the system the daemon was built for: the
// simulator's named shared memory on Windows, the telemetry file named by
// QUORVANT_SIM_MEMORY elsewhere. `environment` must outlive the factory.
std::unique_ptr<SimulatorFactory> make_simulator_factory(Environment& environment);

}  // namespace quorvant::platform
