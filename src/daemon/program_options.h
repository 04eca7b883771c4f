#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::daemon {

// What one start of the program does, besides the daemon's own two settings
// (see settings.h), which keep their scan.
enum class ProgramAction {
  run,            // the daemon itself
  help,           // print the usage and leave
  version,        // print the version and leave
  stop,           // ask the running daemon to stop, as Ctrl+C does
  set_rig_id,     // store the rig id in the production env file, as /setup does
  set_api_key,    // store the venue key that writes on port 3009 must carry
  clear_api_key,  // remove the venue key: writes are open again
  supervise,      // run the daemon as a child, restarting it after a crash or a hang
  usage_error,    // an option that needs a value came last, or a value is not one
};

struct ProgramOptions {
  ProgramAction action = ProgramAction::run;
  std::string rig_id;      // the value of --set-rig-id
  std::string api_key;     // the value of --set-api-key ("-": standard input)
  std::string log_file;    // the value of --log-file (UTF-8); empty: none given
  std::string record_dir;  // the value of --record (UTF-8); empty: no recording
  std::optional<std::uint64_t> record_keep_mb;  // the value of --record-keep-mb, read
  std::string record_keep_mb_text;              // as given; empty: none given
  std::string error;                            // what is wrong, for usage_error
};

// Scans the argument vector (program path first). Unknown arguments are left
// to the settings scan, which ignores them. "--help" (or "-h", "/?") wins over
// "--version", which wins over "--stop", which wins over "--set-rig-id",
// which wins over "--set-api-key", which wins over "--clear-api-key", which
// wins over "--supervise". A
// value is taken as it is, even when it looks like an option, and a word
// taken as the value of any option (these, "--api-url" or "--app-version")
// never acts as one of these.
ProgramOptions scan_program_options(const std::vector<std::string>& args);

// The text of --help.
std::string program_usage(std::string_view program_name);

}  // namespace quorvant::daemon
