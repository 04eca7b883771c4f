#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "supervisor/supervisor.h"

namespace quorvant::daemon {

// What only the test build of the program adds: faults and hangs on the
// main loop's thread, and shorter supervisor times, so the tests of the
// supervisor run in seconds. The release program has none of it: its
// program_hooks() returns an empty set, and test_program_hooks() exists only
// in the test program (tests/faults).
struct ProgramHooks {
  std::function<void(std::int64_t tick)> on_tick;  // on the loop's thread, each tick
  std::optional<supervisor::SupervisorTimes> supervisor_times;
};

ProgramHooks test_program_hooks();

}  // namespace quorvant::daemon
