#pragma once

#include <ostream>
#include <string>

#include "platform/stop_request.h"

namespace quorvant::core {
class EnvLoader;
}

namespace quorvant::daemon {

// --set-rig-id: takes `rig_id` by the rule of POST /setup and stores it as
// /setup does (the environment, then the production env file). Reports on
// `out` or `errors`; returns the exit status, 0 or 1.
int set_rig_id_command(core::EnvLoader& env, const std::string& rig_id, std::ostream& out,
                       std::ostream& errors);

// --stop: reports what the stop request (request_daemon_stop) came to;
// returns the exit status, 0 once the daemon has ended, else 1.
int stop_command(platform::StopRequest outcome, std::ostream& out, std::ostream& errors);

}  // namespace quorvant::daemon
