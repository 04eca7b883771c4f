#pragma once

#include <string_view>

#include "core/hardware_commands.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/logging.h"
#include "core/workers.h"
#include "local_api/answer.h"
#include "core/kick_runner.h"

// POST "/command": a hardware command for a worker, or the early end of the
// current session ("terminate_session"), which claims the kick sequence.
class CommandEndpoint {
 public:
  CommandEndpoint(DaemonState& state, EnvLoader& env, HardwareCommands& commands, KickRunner& kicks,
                  Workers& workers, const Logger& logger);

  // Takes the request `body` (a JSON object with "command" and "args") and
  // answers {"success": true} once the work is handed on (a falsy command
  // starts nothing). Any failure is logged as "Error handling local command:
  // {error}" and answered with a bare 500. Never throws.
  Answer handle(std::string_view body);

 private:
  void take_command(const Json& command, const Json& args);
  void end_session_early();
  bool claim_session_end();
  void start_hardware_command(const Json& command, const Json& args);

  DaemonState& state_;
  EnvLoader& env_;
  HardwareCommands& commands_;
  KickRunner& kicks_;
  Workers& workers_;
  Logger logger_;
};
