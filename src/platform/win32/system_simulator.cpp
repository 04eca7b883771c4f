#include "platform/system_simulator.h"

#include "platform/win32/shared_memory_simulator.h"

std::unique_ptr<SimulatorFactory> make_simulator_factory(Environment&) {
  return std::make_unique<SharedMemorySimulatorFactory>();
}
