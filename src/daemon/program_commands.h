#pragma once

#include <istream>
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

// --set-api-key: stores `key` (read from `in` when it is "-") as the venue
// key. Returns 0, 2 when the key is refused (the reason on `errors`, never
// the key), 1 when it cannot be stored.
int set_api_key_command(core::EnvLoader& env, const std::string& key, std::istream& in,
                        std::ostream& out, std::ostream& errors);

// --clear-api-key: removes the venue key; 0, or 1 when it cannot be removed.
int clear_api_key_command(core::EnvLoader& env, std::ostream& out, std::ostream& errors);

// --stop: reports what the stop request (request_daemon_stop) came to;
// returns the exit status, 0 once the daemon has ended, else 1.
int stop_command(platform::StopRequest outcome, std::ostream& out, std::ostream& errors);

// What stopping the supervisor (which stops its daemon) and then the daemon
// (one that runs without a supervisor) came to, as one outcome.
platform::StopRequest both_stopped(platform::StopRequest supervisor, platform::StopRequest daemon);

}  // namespace quorvant::daemon
