#include "daemon/program_commands.h"

#include <exception>
#include <string>

#include "core/api_key.h"
#include "core/env_loader.h"
#include "local_api/rig_id_rules.h"

namespace quorvant::daemon {

int set_rig_id_command(core::EnvLoader& env, const std::string& rig_id, std::ostream& out,
                       std::ostream& errors) {
  // Checked before the store, so a refused id leaves the stored one as it was.
  if (!local_api::is_acceptable_rig_id(rig_id)) {
    errors << "Refused rig id \"" << rig_id
           << "\": it must be non-empty UTF-8 without a double quote, a backslash or a control "
              "character\n";
    return 1;
  }
  try {
    env.store_rig_id(rig_id);
    // Printed only after store_rig_id returns; if it throws, the handler below reports the failure
    // instead.
    out << "Rig ID set: " << rig_id << "\n";
    return 0;
  } catch (const std::exception& error) {
    errors << "Cannot store the rig id: " << error.what() << "\n";
    return 1;
  }
}

int set_api_key_command(core::EnvLoader& env, const std::string& key, std::istream& in,
                        std::ostream& out, std::ostream& errors) {
  std::string chosen = key;
  if (key == "-") {
    std::getline(in, chosen);
    if (chosen.ends_with('\r')) chosen.pop_back();
  }
  if (const auto problem = core::api_key_problem(chosen)) {
    errors << "Refused venue key: " << *problem << "\n";
    return 2;
  }
  try {
    core::ApiKeyFile(env).store(chosen);
    out << "Venue key set: writes on port 3009 now need \"Authorization: Bearer\" and the key\n";
    return 0;
  } catch (const std::exception& error) {
    errors << "Cannot store the venue key: " << error.what() << "\n";
    return 1;
  }
}

int clear_api_key_command(core::EnvLoader& env, std::ostream& out, std::ostream& errors) {
  try {
    const bool removed = core::ApiKeyFile(env).clear();
    out << (removed ? "Venue key cleared: writes on port 3009 are open again\n"
                    : "No venue key was set: writes on port 3009 are open\n");
    return 0;
  } catch (const std::exception& error) {
    errors << "Cannot clear the venue key: " << error.what() << "\n";
    return 1;
  }
}

int stop_command(platform::StopRequest outcome, std::ostream& out, std::ostream& errors) {
  switch (outcome) {
    case platform::StopRequest::stopped:
      out << "The Quorvant daemon has stopped.\n";
      return 0;
    case platform::StopRequest::not_running:
      errors << "No Quorvant daemon is running.\n";
      return 1;
    case platform::StopRequest::still_running:
      errors << "The Quorvant daemon was asked to stop but still runs.\n";
      return 1;
    case platform::StopRequest::refused:
      errors << "The system refused the stop request (the daemon runs as another user?).\n";
      return 1;
  }
  // Reached only by a value outside the four enumerators, which then counts as failure.
  return 1;
}

platform::StopRequest both_stopped(platform::StopRequest supervisor, platform::StopRequest daemon) {
  using platform::StopRequest;
  if (supervisor == StopRequest::not_running) return daemon;
  if (supervisor == StopRequest::stopped) {
    return daemon == StopRequest::not_running ? StopRequest::stopped : daemon;
  }
  return supervisor;
}

}  // namespace quorvant::daemon
