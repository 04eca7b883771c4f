#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/logging.h"
#include "platform/supervised_child.h"
#include "supervisor/restart_policy.h"

namespace quorvant::platform {
class Clock;
class InstanceGuard;
class StopSignal;
}  // namespace quorvant::platform

namespace quorvant::supervisor {

// A daemon whose main loop has not beaten for this long hangs: it is dumped
// and restarted. The loop beats every tick; its longest tick is a few
// seconds (a 2-second pause after an error, a controls file of up to 16 MiB
// read, a session-info parse, a slow disk under the log), so a minute is far
// above anything a working loop takes and still brings a rig back soon.
inline constexpr double kHangAfter = 60.0;

// How often the supervisor looks at its daemon's heartbeat (it waits for the
// child's end meanwhile; it never wakes faster than the loop beats).
inline constexpr double kWatchStep = 1.0;

// How long a stop request waits for the daemon to end before it is killed.
inline constexpr double kStopPatience = 15.0;

struct SupervisorTimes {
  Backoff backoff;
  double hang_after = kHangAfter;
};

using ChildStarter =
    std::function<std::unique_ptr<platform::SupervisedChild>(const platform::ChildLaunch&)>;

// What the supervisor works with; every member outlives it.
struct SupervisorParts {
  platform::Clock& clock;
  platform::StopSignal& stop;    // --stop to the supervisor, Ctrl+C, the end of the session
  core::Logger log;              // "Quorvant-Supervisor", into the daemon's log
  platform::ChildLaunch daemon;  // the daemon to run (restart variables are added)
  std::filesystem::path dump_folder;
  SupervisorTimes times;
  ChildStarter start = platform::start_supervised_child;
};

// The supervisor's logger name.
inline constexpr char kSupervisorLogger[] = "Quorvant-Supervisor";

// Takes the supervisor's guard (a second supervisor logs a CRITICAL line
// and returns 1), then runs the daemon until it ends cleanly (0), is refused
// as a second daemon (1) or the supervisor is stopped (0), restarting it
// after every other end by the restart policy. Returns the exit status.
int run_supervisor(SupervisorParts& parts, platform::InstanceGuard& guard);

}  // namespace quorvant::supervisor
