#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvant::platform {
class Environment;
}

namespace quorvant::core {

// What the supervisor tells the daemon it starts, through its environment.
inline constexpr char kRestartCountVariable[] = "QUORVANT_RESTART_COUNT";
inline constexpr char kLastExitVariable[] = "QUORVANT_LAST_EXIT";

// The daemon's supervision, read once at start: whether a supervisor runs
// it, how often it has restarted the daemon and why the last run ended.
struct Supervision {
  bool supervised = false;
  std::int64_t restarts = 0;
  std::string last_exit;  // "" before the first restart
};

// Read from the environment (a count that is not a number counts as 0).
Supervision read_supervision(platform::Environment& environment);

// The start line of a supervised daemon, or nullopt when none supervises it:
// "Started by the supervisor (restart 3; the last run ended: killed)".
std::optional<std::string> supervision_line(const Supervision& supervision);

}  // namespace quorvant::core
