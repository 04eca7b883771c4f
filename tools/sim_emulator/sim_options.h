#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim_emulator/car.h"
#include "sim_emulator/session_info.h"

namespace quorvant::sim_emulator {

// The emulator's settings from its command line and environment.
struct SimOptions {
  std::string memory_file;  // where the telemetry memory is published
  SessionDescription session;
  CarSettings car;
  bool show_help = false;
};

// Reads `args` (without the program name). The memory file comes from
// "--memory", else `env_memory` (QUORVANT_SIM_MEMORY), else
// /dev/shm/quorvant-sim. Throws std::invalid_argument for an unknown option
// or a bad value.
SimOptions parse_sim_options(const std::vector<std::string>& args,
                             const std::optional<std::string>& env_memory);

// The usage text.
std::string sim_usage();

}  // namespace quorvant::sim_emulator
