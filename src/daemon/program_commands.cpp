/*
 * Carries out the one-shot commands and turns each outcome into a message and an exit status.
 * Success goes to `out`, failure to `errors`.
 */
#include "daemon/program_commands.h"

#include <exception>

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

}  // namespace quorvant::daemon
