#include "platform/system_simulator.h"

#include "platform/posix/mapped_file_simulator.h"

std::unique_ptr<SimulatorFactory> make_simulator_factory(Environment& environment) {
  return std::make_unique<MappedFileSimulatorFactory>(environment);
}
