// The supervisor's loop with a scripted child and the fake clock: which ends
// restart, what the restart lines say, what the next daemon is told, and the
// hang and stop roads.

#include "supervisor/supervisor.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/supervision.h"
#include "fake_clock.h"
#include "fake_instance_guard.h"
#include "platform/stop_signal.h"
#include "recording_log_sink.h"

using namespace quorvant;
using namespace quorvant::supervisor;
using namespace quorvant::testing;
using platform::ChildEnd;
using platform::ChildWake;

namespace {

using Kind = ChildEnd::Kind;

// Must equal the dump directory that supervise() puts into its parts, or the expected restart
// lines no longer match.
constexpr char kDumps[] = "/home/rig/.quorvant/dumps";

// A dump's path as the restart line gives it (the system's separator).
std::string dumped(const char* name) {
  return (std::filesystem::path(kDumps) / name).string();
}

// One run of the scripted daemon.
struct ScriptedRun {
  ScriptedRun(int seconds, ChildEnd end, bool beats = true, bool refused = false,
              std::string own_dump = "")
      : seconds(seconds), end(end), beats(beats), refused(refused), own_dump(std::move(own_dump)) {}

  int seconds;  // it ends after this many seconds; -1: it never ends by itself
  ChildEnd end;
  bool beats;            // false: its loop hangs
  bool refused;          // it said it was refused as a second daemon
  std::string own_dump;  // the backtrace it wrote itself, if any
};

// Plays one ScriptedRun without real time: a wait moves the shared fake clock by its whole
// timeout, counts one beat unless the run hangs, and ends the child once the scripted seconds have
// been waited. Ends that do not come from the script, such as a stop, a kill or a hang dump, go
// through finish() too.
class ScriptedChild final : public platform::SupervisedChild {
 public:
  ScriptedChild(FakeClock& clock, ScriptedRun run, platform::StopSignal* raise_after_start)
      : clock_(clock), run_(std::move(run)), stop_(raise_after_start) {}

  ChildWake wait(double seconds) override {
    // Raised inside the first wait, so the supervisor meets the stop while a child is running. The
    // exchange empties the pointer first, so later waits do not raise it again.
    if (stop_ != nullptr) std::exchange(stop_, nullptr)->raise();
    // A child that has ended answers at once and leaves the clock alone, so the measured run time
    // does not grow.
    if (ended_) return ChildWake::ended;
    clock_.advance(seconds);
    waited_ += seconds;
    if (run_.beats) ++beats_;
    // A requested stop is obeyed at the next wait and comes before the scripted end, so a run of
    // -1 seconds can still end with status 0.
    if (stop_requested_) return finish({Kind::exit_status, 0});
    if (run_.seconds >= 0 && waited_ >= run_.seconds) return finish(run_.end);
    return ChildWake::timed_out;
  }
  ChildEnd end() const override { return end_; }
  std::uint64_t beats() const override { return beats_; }
  bool refused() const override { return run_.refused; }
  void request_stop() override { stop_requested_ = true; }
  void kill() override { finish({Kind::signal, 9}); }
  // Gives no name, so the dump names in these tests come from own_dump or dump_hang.
  std::string dump_fault(const std::filesystem::path&) override { return ""; }
  // Dumping also ends the child, with signal 6; the restart line must still give the hang as the
  // reason, not that signal.
  std::string dump_hang(const std::filesystem::path&) override {
    finish({Kind::signal, 6});
    return "backtrace-hang.txt";
  }
  std::string own_dump_name() const override { return run_.own_dump; }

 private:
  ChildWake finish(ChildEnd end) {
    ended_ = true;
    end_ = end;
    return ChildWake::ended;
  }

  FakeClock& clock_;
  ScriptedRun run_;
  platform::StopSignal* stop_;
  double waited_ = 0;
  std::uint64_t beats_ = 0;
  bool stop_requested_ = false;
  bool ended_ = false;
  ChildEnd end_{};
};

// Clock, stop, log sink and recorded launches belong to the fixture, so a second supervise() in
// the same test adds to what the first one left.
class SupervisorLoop : public ::testing::Test {
 protected:
  // Runs the supervisor over `runs` (the last one must end it); its status.
  int supervise(std::vector<ScriptedRun> runs,
                platform::InstanceCheck guard_answer = platform::InstanceCheck::held) {
    std::deque<ScriptedRun> script(runs.begin(), runs.end());
    SupervisorParts parts{
        clock,
        stop,
        core::Logger(sink, kSupervisorLogger),
        platform::ChildLaunch{"/opt/quorvant/quorvant-daemon", {"--record", "r"}, {}},
        "/home/rig/.quorvant/dumps",
        SupervisorTimes{},
        [&](const platform::ChildLaunch& launch) {
          // Recorded before the script is looked at, so failed starts count as launches too. The
          // size is then the 1-based number of this run, which stop_at_start is compared with.
          launches.push_back(launch);
          // The supervisor takes this throw for a daemon that could not start and tries again
          // after a back-off. A script whose last run does not end the supervisor therefore keeps
          // it looping until a stop is raised.
          if (script.empty()) throw std::runtime_error("no more runs scripted");
          ScriptedRun run = script.front();
          script.pop_front();
          return std::make_unique<ScriptedChild>(
              clock, run, stop_at_start == launches.size() ? &stop : nullptr);
        }};
    FakeInstanceGuard guard(guard_answer);
    return run_supervisor(parts, guard);
  }

  // Tells a variable that was not passed from one passed with an empty value; at() throws when
  // there was no such launch.
  std::string variable(std::size_t launch, const std::string& name) const {
    for (const auto& [key, value] : launches.at(launch).env) {
      if (key == name) return value;
    }
    return "(unset)";
  }

  std::vector<std::string> restart_lines() const {
    std::vector<std::string> found;
    for (const auto& line : sink.lines()) {
      if (line.starts_with("WARNING:Quorvant-Supervisor:Daemon ended")) found.push_back(line);
    }
    return found;
  }

  FakeClock clock;
  platform::StopSignal stop;
  RecordingLogSink sink;
  std::vector<platform::ChildLaunch> launches;
  std::size_t stop_at_start = 0;  // raise the stop in the nth run (1-based); 0: never
};

TEST_F(SupervisorLoop, EndsWithTheDaemonOnACleanExitOrARefusal) {
  EXPECT_EQ(supervise({{2, {Kind::exit_status, 0}}}), 0);
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_EQ(sink.count("INFO:Quorvant-Supervisor:The daemon ended cleanly; the supervisor ends"),
            1u);

  // The sink is not cleared, so the check for no restart lines at the end covers both runs.
  launches.clear();
  EXPECT_EQ(supervise({{2, {Kind::exit_status, 1}, true, true}}), 1);
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_EQ(sink.count("another daemon runs on this machine; the supervisor ends"), 1u);
  EXPECT_TRUE(restart_lines().empty());
}

TEST_F(SupervisorLoop, RestartsEveryOtherEndAndTellsTheNextDaemonWhy) {
  // All runs are short, so the back-off doubles through the four restarts whatever the kind of
  // end: 1, 2, 4 and 8 s.
  const int status = supervise({
      {3, {Kind::signal, 9}},
      {2, {Kind::signal, 11}, true, false, "backtrace-20270104-101500-77.txt"},
      {2, {Kind::exit_status, 1}},  // status 1 without the refusal: ended from outside
      {2, {Kind::exit_status, 3}},
      {2, {Kind::exit_status, 0}},
  });
  EXPECT_EQ(status, 0);
  // Stops the test here if a launch is missing, since launches[4] is read below.
  ASSERT_EQ(launches.size(), 5u);
  EXPECT_EQ(
      restart_lines(),
      (std::vector<std::string>{
          "WARNING:Quorvant-Supervisor:Daemon ended: killed; it ran 3.0 s; restart 1 in 1.0 s",
          "WARNING:Quorvant-Supervisor:Daemon ended: segmentation fault (SIGSEGV); it ran "
          "2.0 s; dump " +
              dumped("backtrace-20270104-101500-77.txt") + "; restart 2 in 2.0 s",
          "WARNING:Quorvant-Supervisor:Daemon ended: exit status 1; it ran 2.0 s; restart 3 "
          "in 4.0 s",
          "WARNING:Quorvant-Supervisor:Daemon ended: exit status 3; it ran 2.0 s; restart 4 "
          "in 8.0 s",
      }));
  // The first daemon gets both variables, with a count of 0 and an empty reason. The launch at
  // index 2 follows two restarts, so it gets 2 and the reason of the run just before it, the
  // segmentation fault.
  EXPECT_EQ(variable(0, core::kRestartCountVariable), "0");
  EXPECT_EQ(variable(0, core::kLastExitVariable), "");
  EXPECT_EQ(variable(2, core::kRestartCountVariable), "2");
  EXPECT_EQ(variable(2, core::kLastExitVariable), "segmentation fault (SIGSEGV)");
  // The daemon gets the supervisor's program and options every time.
  EXPECT_EQ(launches[4].program, "/opt/quorvant/quorvant-daemon");
  EXPECT_EQ(launches[4].args, (std::vector<std::string>{"--record", "r"}));
}

TEST_F(SupervisorLoop, AHungLoopIsDumpedAndRestartedAfterAMinuteWithoutBeats) {
  // Only the difference is checked, so the test does not depend on where the fake clock begins.
  const double started = clock.now();
  // The first run neither ends nor beats, so it is over only when the supervisor dumps it.
  EXPECT_EQ(supervise({{-1, {}, false}, {2, {Kind::exit_status, 0}}}), 0);
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(sink.count("ERROR:Quorvant-Supervisor:The daemon's main loop has not moved for 60 s"),
            1u);
  EXPECT_EQ(restart_lines(),
            std::vector<std::string>{
                "WARNING:Quorvant-Supervisor:Daemon ended: hung: no heartbeat for 60 s; it ran 60 "
                "s; dump " +
                dumped("backtrace-hang.txt") + "; restart 1 in 1.0 s"});
  // 60 s without a beat, 1 s of back-off and 2 s for the second run make 63 s.
  EXPECT_NEAR(clock.now() - started, 60 + 1 + 2, 1e-9);
}

TEST_F(SupervisorLoop, ABeatingDaemonIsNeverTakenForHung) {
  // An hour is sixty times the hang limit, yet the beat counted in each wait keeps the limit from
  // being reached.
  EXPECT_EQ(supervise({{3600, {Kind::exit_status, 0}}}), 0);
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_EQ(sink.count("has not moved"), 0u);
}

TEST_F(SupervisorLoop, AStopAsksTheDaemonToStopAndNothingRestarts) {
  // The run has no end of its own: the stop raised in its first wait must be passed on as
  // request_stop, and the next wait then gives status 0.
  stop_at_start = 1;
  EXPECT_EQ(supervise({{-1, {}}}), 0);
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_EQ(sink.count("The daemon ended cleanly"), 1u);
}

TEST_F(SupervisorLoop, ACrashWhileTheSessionEndsIsNotRestarted) {
  stop_at_start = 1;
  // The crash comes in the same wait that raises the stop, before the child can be asked to stop.
  // This needs a first wait of at least 1 s; with a shorter one the child would obey the stop and
  // end cleanly.
  EXPECT_EQ(supervise({{1, {Kind::signal, 11}}}), 0);
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_EQ(sink.count("Daemon ended: segmentation fault (SIGSEGV); the supervisor stops, so no "
                       "restart"),
            1u);
}

TEST_F(SupervisorLoop, ADaemonThatCannotStartIsTriedAgainWithTheBackOff) {
  // With an empty script each start fails and is followed by one sleep, of 1, 2 and then 4 s. The
  // stop raised in the third sleep prevents a fourth launch.
  int sleeps = 0;
  clock.on_sleep = [&](double) {
    if (++sleeps == 3) stop.raise();
  };
  EXPECT_EQ(supervise({}), 0) << "ends once the stop comes during a back-off";
  EXPECT_EQ(launches.size(), 3u);
  EXPECT_EQ(sink.count("Daemon ended: could not start: no more runs scripted; it ran 0.0 s; "
                       "restart 3 in 4.0 s"),
            1u);
  EXPECT_EQ(sink.count("INFO:Quorvant-Supervisor:The supervisor ends"), 1u);
}

TEST_F(SupervisorLoop, ASecondSupervisorIsRefused) {
  // The scripted run would give status 0, so the 1 comes from the guard's answer, which must be
  // heeded before anything is launched.
  EXPECT_EQ(supervise({{2, {Kind::exit_status, 0}}}, platform::InstanceCheck::already_running), 1);
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(sink.count("ERROR:Quorvant-Supervisor:CRITICAL: Another Quorvant supervisor is already "
                       "running! Exiting."),
            1u);
}

}  // namespace
