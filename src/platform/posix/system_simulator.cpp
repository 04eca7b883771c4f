/*
 * Supplies the file-based simulator factory, which takes its path from the environment during this
 * call.
 */
#include "platform/system_simulator.h"

#include "platform/posix/mapped_file_simulator.h"

namespace quorvant::platform {

std::unique_ptr<SimulatorFactory> make_simulator_factory(Environment& environment) {
  return std::make_unique<MappedFileSimulatorFactory>(environment);
}

}  // namespace quorvant::platform
