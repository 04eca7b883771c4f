/*
 * Reduces the argument vector to one action and its values, and holds the usage text. The scan
 * reads the arguments once from left to right and passes each action it meets to take, which keeps
 * the one that rank places first. The result therefore doesn't depend on the order of the options.
 */
#include "daemon/program_options.h"

#include <fmt/format.h>

namespace quorvant::daemon {

namespace {

// Where an action option ranks: the lowest rank wins.
int rank(ProgramAction action) {
  // A usage error outranks even help: "--help --log-file" ends as usage_error because the last
  // option lacks its value.
  switch (action) {
    case ProgramAction::usage_error:
      return 0;
    case ProgramAction::help:
      return 1;
    case ProgramAction::version:
      return 2;
    case ProgramAction::stop:
      return 3;
    case ProgramAction::set_rig_id:
      return 4;
    case ProgramAction::run:
      return 5;
  }
  return 5;
}

// Replaces the action only by one of strictly lower rank. "--stop --version" goes from 3 to 2 and
// "--version --stop" stays at 2, so both give version. The default, run, ranks last and yields to
// any other action.
void take(ProgramOptions& options, ProgramAction action) {
  if (rank(action) < rank(options.action)) options.action = action;
}

}  // namespace

ProgramOptions scan_program_options(const std::vector<std::string>& args) {
  ProgramOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      take(options, ProgramAction::help);
    } else if (arg == "--version") {
      take(options, ProgramAction::version);
    } else if (arg == "--stop") {
      take(options, ProgramAction::stop);
    } else if (arg == "--set-rig-id" || arg == "--log-file") {
      if (!has_value) {
        options.error = fmt::format("{} needs a value", arg);
        take(options, ProgramAction::usage_error);
        continue;
      }
      // Steps over the value so that it isn't scanned as an option: "--log-file --stop" names a
      // log file "--stop" and stops nothing. When an option is repeated, its last value stays.
      const std::string& value = args[++i];
      if (arg == "--log-file") {
        options.log_file = value;
      } else {
        options.rig_id = value;
        take(options, ProgramAction::set_rig_id);
      }
    }
  }
  return options;
}

std::string program_usage(std::string_view program_name) {
  // The text is a format string: a literal brace added to it must be doubled.
  return fmt::format(
      "Usage: {} [options]\n"
      "\n"
      "Runs the Quorvant rig daemon: reads the simulator's telemetry, serves it on\n"
      "port 3009 and forwards laps and session events to the backend.\n"
      "\n"
      "Options:\n"
      "  --api-url URL        base URL of the backend API\n"
      "                       (default http://127.0.0.1:3008/api/daemon)\n"
      "  --app-version TEXT   version sent with every telemetry post (default dev)\n"
      "  --log-file PATH      also write the log to PATH, rotated at 10 MB, 5 files kept\n"
      "  --set-rig-id ID      store the rig id for the daemon, as POST /setup does, and\n"
      "                       exit (status 0, or 1 when the id is refused or cannot be\n"
      "                       stored)\n"
      "  --stop               ask the running daemon to stop, as Ctrl+C does, wait for it\n"
      "                       to end and exit (status 0, or 1 when none runs or it does\n"
      "                       not end)\n"
      "  --version            print the version and exit\n"
      "  --help               print this text and exit\n"
      "\n"
      "A missing option value exits with status 2.\n",
      program_name);
}

}  // namespace quorvant::daemon
