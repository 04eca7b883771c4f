// The test build's faults, hangs and supervisor times; linked only into
// quorvant-daemon-faults, never into the release programs. Read from the
// environment at start:
//   QUORVANT_TEST_FAULT        bad-write, abort, hang or exit-3, on the first run
//                              only (a restarted daemon runs on), after
//   QUORVANT_TEST_FAULT_TICK   this many ticks of the main loop (default 2)
//   QUORVANT_TEST_HANG_AFTER   the supervisor's hang threshold in seconds
//   QUORVANT_TEST_FIRST_DELAY  the supervisor's first back-off in seconds

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/supervision.h"
#include "daemon/program_hooks.h"
#include "platform/environment.h"

namespace quorvant::testing {

// The faulting function the tests look for in dumps and backtraces: a write
// through a pointer the compiler cannot see is bad.
[[gnu::noinline]] void fault_by_bad_write(std::uintptr_t address) {
  *reinterpret_cast<volatile int*>(address) = 42;
}

[[gnu::noinline]] void hang_the_main_loop() {
  while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

namespace {

volatile std::uintptr_t bad_address = 16;

double seconds_or(platform::Environment& env, const char* name, double fallback) {
  const auto text = env.get(name);
  return text ? std::strtod(text->c_str(), nullptr) : fallback;
}

void act(const std::string& fault) {
  if (fault == "bad-write") fault_by_bad_write(bad_address);
  if (fault == "abort") std::abort();
  if (fault == "hang") hang_the_main_loop();
  if (fault == "exit-3") std::_Exit(3);
}

}  // namespace

}  // namespace quorvant::testing

namespace quorvant::daemon {

ProgramHooks test_program_hooks() {
  platform::ProcessEnvironment env;
  ProgramHooks hooks;
  const std::string fault = env.get("QUORVANT_TEST_FAULT").value_or("");
  const bool first_run = env.get(core::kRestartCountVariable).value_or("0") == "0";
  if (!fault.empty() && first_run) {
    const auto at_tick =
        static_cast<std::int64_t>(testing::seconds_or(env, "QUORVANT_TEST_FAULT_TICK", 2));
    // Where the faulting functions are, for the tests that find them in dumps.
    std::printf("test fault function at %p\n",
                reinterpret_cast<void*>(&testing::fault_by_bad_write));
    std::printf("test hang function at %p\n",
                reinterpret_cast<void*>(&testing::hang_the_main_loop));
    std::fflush(stdout);
    hooks.on_tick = [fault, at_tick](std::int64_t) {
      static std::int64_t ticks = 0;
      if (++ticks >= at_tick) testing::act(fault);
    };
  }
  supervisor::SupervisorTimes times;
  times.hang_after = testing::seconds_or(env, "QUORVANT_TEST_HANG_AFTER", times.hang_after);
  times.backoff.first = testing::seconds_or(env, "QUORVANT_TEST_FIRST_DELAY", times.backoff.first);
  hooks.supervisor_times = times;
  return hooks;
}

}  // namespace quorvant::daemon
