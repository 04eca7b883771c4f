#pragma once

#include <string>

#include "base/json.h"

namespace quorvant::core {

// What runs a hardware command: CommandExecutor in the daemon, a recorder in
// tests.
class HardwareCommands {
 public:
  virtual ~HardwareCommands() = default;
  // Runs `command` to its end on the calling thread. `limits` is the
  // command's arguments (only "enter_car" reads them); null when absent.
  virtual void execute(const std::string& command, const Json& limits = nullptr) = 0;
};

}  // namespace quorvant::core
