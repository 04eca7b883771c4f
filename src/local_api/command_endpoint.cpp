#include "local_api/command_endpoint.h"

#include <fmt/format.h>

#include <exception>

#include "core/json_digit_parse.h"
#include "core/json_writer.h"
#include "core/metrics.h"
#include "local_api/json_body.h"

namespace quorvant::local_api {

namespace {

// Gives a copy, and makes a missing member look the same as an explicit null.
Json member_or_null(const Json& object, std::string_view name) {
  const auto it = object.find(name);
  return it == object.end() ? Json(nullptr) : *it;
}

// A command's name: the string itself, or the JSON text of any other value,
// with an integer too large for 64 bits in the digits it was sent with.
std::string command_text(const Json& command, std::string_view body) {
  if (command.is_string()) return command.get<std::string>();
  return core::to_json_text(member_or_null(core::parse_json_keeping_digits(body), "command"));
}

}  // namespace

CommandEndpoint::CommandEndpoint(core::DaemonState& state, core::EnvLoader& env,
                                 core::HardwareCommands& commands, core::KickRunner& kicks,
                                 core::Workers& workers, const core::Logger& logger)
    : state_(state),
      env_(env),
      commands_(commands),
      kicks_(kicks),
      workers_(workers),
      logger_(logger) {}

Answer CommandEndpoint::handle(std::string_view body) {
  try {
    const Json request = parse_json_object(body);
    const Json command = member_or_null(request, "command");
    if (request_truthy(command)) {
      take_command(command, command_text(command, body), member_or_null(request, "args"));
    }
    return success_answer();
  } catch (const std::exception& error) {
    logger_.error(fmt::format("Error handling local command: {}", error.what()));
    return bare_answer(500);
  }
}

void CommandEndpoint::take_command(const Json& command, const std::string& text, const Json& args) {
  logger_.info(fmt::format("Local Command via Overlay (or Mobile): {}", text));
  if (command == "terminate_session") {
    end_session_early();
  } else {
    start_hardware_command(text, args);
  }
}

void CommandEndpoint::end_session_early() {
  const std::string rig_id = env_.load_env().value_or("");
  if (!claim_session_end()) {
    logger_.info("Kick already in progress, ignoring remote request.");
    return;
  }
  core::metrics().kicks[core::KickReason::command].add();
  logger_.info("User requested early session termination. Triggering kick sequence.");
  core::start_kick_or_release(state_, workers_, kicks_, core::KickSequence::advance, rig_id);
}

// The claim of an early end: one step under the state lock that takes
// kick_in_progress and closes the session, whether or not one is open.
bool CommandEndpoint::claim_session_end() {
  return state_.with([](core::DaemonFields& f) {
    // Test and set share one hold of the lock, so of two requests at once one gets true and the
    // other gets false, with the fields left as they were.
    if (f.kick_in_progress) return false;
    f.kick_in_progress = true;
    f.session_active = false;
    f.session_timer_started = false;
    f.kick_pending = false;
    return true;
  });
}

void CommandEndpoint::start_hardware_command(const std::string& name, const Json& args) {
  workers_.spawn([&commands = commands_, name, args] { commands.execute(name, args); });
}

}  // namespace quorvant::local_api
