/*
 * Picks the shared-memory factory without consulting the environment, which is accepted but not
 * read.
 */
#include "platform/system_simulator.h"

#include "platform/win32/shared_memory_simulator.h"

namespace quorvant::platform {

std::unique_ptr<SimulatorFactory> make_simulator_factory(Environment&) {
  return std::make_unique<SharedMemorySimulatorFactory>();
}

}  // namespace quorvant::platform
