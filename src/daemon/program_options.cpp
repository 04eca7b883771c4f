#include "daemon/program_options.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <vector>

namespace quorvant::daemon {

namespace {

// Where an action option ranks: the lowest rank wins.
int rank(ProgramAction action) {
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
    case ProgramAction::set_api_key:
      return 5;
    case ProgramAction::clear_api_key:
      return 6;
    case ProgramAction::supervise:
      return 7;
    case ProgramAction::run:
      return 8;
  }
  return 8;
}

// Replaces the action only by one of strictly lower rank. "--stop --version" goes from 3 to 2 and
// "--version --stop" stays at 2, so both give version. The default, run, ranks last and yields to
// any other action.
void take(ProgramOptions& options, ProgramAction action) {
  if (rank(action) < rank(options.action)) options.action = action;
}

// One of the options this program adds to the daemon's two. One that takes a
// value stores the next word in `value`, and that word is then never taken
// as an option of this list.
struct AddedOption {
  std::string_view name;
  ProgramAction action;
  std::string ProgramOptions::*value = nullptr;
};

constexpr AddedOption kAddedOptions[] = {
    {"--help", ProgramAction::help},
    {"-h", ProgramAction::help},
    {"/?", ProgramAction::help},
    {"--version", ProgramAction::version},
    {"--stop", ProgramAction::stop},
    {"--set-rig-id", ProgramAction::set_rig_id, &ProgramOptions::rig_id},
    {"--set-api-key", ProgramAction::set_api_key, &ProgramOptions::api_key},
    {"--clear-api-key", ProgramAction::clear_api_key},
    {"--supervise", ProgramAction::supervise},
    {"--log-file", ProgramAction::run, &ProgramOptions::log_file},
    {"--record", ProgramAction::run, &ProgramOptions::record_dir},
    {"--record-keep-mb", ProgramAction::run, &ProgramOptions::record_keep_mb_text},
};

const AddedOption* added_option(std::string_view word) {
  for (const AddedOption& option : kAddedOptions) {
    if (option.name == word) return &option;
  }
  return nullptr;
}

// The words the daemon's own scan takes as the value of "--api-url" or
// "--app-version". That scan examines each of them again (so a value that is
// itself one of those two acts too); here they only stop being options.
std::vector<bool> settings_values(const std::vector<std::string>& args) {
  std::vector<bool> values(args.size(), false);
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--api-url" || args[i] == "--app-version") values[i + 1] = true;
  }
  return values;
}

// A whole number of megabytes from 1 to a million (a terabyte), or nullopt.
std::optional<std::uint64_t> megabytes(const std::string& text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value < 1 || value > 1'000'000) return std::nullopt;
  return value;
}

void read_keep_limit(ProgramOptions& options) {
  if (options.record_keep_mb_text.empty()) return;  // the recorder chooses
  if (const auto mb = megabytes(options.record_keep_mb_text)) {
    options.record_keep_mb = *mb;
    return;
  }
  options.error = fmt::format(
      "--record-keep-mb needs a whole number of megabytes from 1 to 1000000, not \"{}\"",
      options.record_keep_mb_text);
  take(options, ProgramAction::usage_error);
}

}  // namespace

ProgramOptions scan_program_options(const std::vector<std::string>& args) {
  ProgramOptions options;
  std::vector<bool> is_value = settings_values(args);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const AddedOption* option = is_value[i] ? nullptr : added_option(args[i]);
    if (option == nullptr) continue;
    if (option->value != nullptr) {
      if (i + 1 == args.size()) {
        options.error = fmt::format("{} needs a value", args[i]);
        take(options, ProgramAction::usage_error);
        continue;
      }
      is_value[i + 1] = true;
      options.*(option->value) = args[i + 1];
    }
    take(options, option->action);
  }
  read_keep_limit(options);
  return options;
}

std::string program_usage(std::string_view program_name) {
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
      "  --record DIR         record what the daemon reads and decides into DIR, one file\n"
      "                       an hour (YYYYMMDD-HHMMSS.qrec, UTC); for quorvant-replay.\n"
      "                       The session info holds the drivers' names.\n"
      "  --record-keep-mb N   remove the oldest recordings to keep DIR under N MB\n"
      "                       (default 2048, or a quarter of the free space when less)\n"
      "  --set-rig-id ID      store the rig id for the daemon, as POST /setup does, and\n"
      "                       exit (status 0, or 1 when the id is refused or cannot be\n"
      "                       stored)\n"
      "  --set-api-key KEY    lock the writes on port 3009 (POST /command and /setup) with\n"
      "                       a venue key: they then need \"Authorization: Bearer KEY\".\n"
      "                       At least 16 printable ASCII characters, no space; \"-\" reads\n"
      "                       the key from standard input (kept out of the process list).\n"
      "                       Exits 0, 1 when it cannot be stored, 2 when it is refused\n"
      "  --clear-api-key      remove the venue key (the writes are open again) and exit\n"
      "  --stop               ask the running daemon (and its supervisor) to stop, as\n"
      "                       Ctrl+C does, wait for it to end and exit (status 0, or 1\n"
      "                       when none runs or it does not end)\n"
      "  --supervise          run the daemon as a child process and start it again after\n"
      "                       a crash, a kill or a hang (1 s back-off, doubling to 60 s),\n"
      "                       with a dump of the fault; the other options go to the\n"
      "                       daemon\n"
      "  --version            print the version and exit\n"
      "  --help               print this text and exit\n"
      "\n"
      "A missing or invalid option value exits with status 2.\n",
      program_name);
}

}  // namespace quorvant::daemon
