#pragma once

#include <string_view>

#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/hardware_commands.h"
#include "core/kick_runner.h"
#include "core/logging.h"
#include "core/workers.h"
#include "local_api/wire/answer.h"

namespace quorvant::local_api {

// POST "/command": a hardware command for a worker, or the early end of the
// current session ("terminate_session"), which claims the kick sequence.
class CommandEndpoint {
 public:
  CommandEndpoint(core::DaemonState& state, core::EnvLoader& env, core::HardwareCommands& commands,
                  core::KickRunner& kicks, core::Workers& workers, const core::Logger& logger);

  // Takes the request `body` (a JSON object with "command" and "args") and
  // answers {"success": true} once the work is handed on (a falsy command
  // starts nothing). Any failure is logged as "Error handling local command:
  // {error}" and answered with a bare 500. Never throws.
  Answer handle(std::string_view body);

 private:
  // `text` is the command as logged and handed to the executor.
  void take_command(const Json& command, const std::string& text, const Json& args);
  void end_session_early();
  bool claim_session_end();
  void start_hardware_command(const std::string& name, const Json& args);

  core::DaemonState& state_;
  core::EnvLoader& env_;
  core::HardwareCommands& commands_;
  core::KickRunner& kicks_;
  core::Workers& workers_;
  core::Logger logger_;
};

}  // namespace quorvant::local_api
