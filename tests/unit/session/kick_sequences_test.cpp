/*
 * Runs kick_and_advance and kick_and_miss_session against a SessionRig, whose parts record
 * commands, pauses, backend calls and syncs as one list of events. The fixture sets the
 * in-progress flag that a starter would have claimed, and each sequence has to release it whatever
 * fails on the way. A hook on the sync captures the flags in mid-run, which shows that they are
 * cleared after it and not before. Pauses run on the rig's own clock, so hooks on it can change
 * the car while a sequence waits.
 */
#include "session/kick_sequences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "session_rig.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

using ::testing::ElementsAreArray;

class KickSequencesTest : public ::testing::Test {
 protected:
  KickSequencesTest() {
    // What a starter leaves before the sequence runs.
    rig.state.with([](DaemonFields& f) { f.kick_in_progress = true; });
    // The flags as the forced sync sees them.
    rig.syncer.on_sync = [&](const std::string&, SyncMode) { flags_at_sync = flags(); };
  }

  void claim_missed_start() {
    rig.state.with([](DaemonFields& f) { f.missed_session_in_progress = true; });
  }
  // Both flags in one text, such as "kick,missed" or "-,-", so a failed check shows the two
  // together.
  std::string flags() const {
    const DaemonFields f = rig.fields();
    return std::string(f.kick_in_progress ? "kick" : "-") + "," +
           (f.missed_session_in_progress ? "missed" : "-");
  }

  SessionRig rig{false};
  // Stays empty unless a sync runs, so comparing it also proves that the sync took place.
  std::string flags_at_sync;
};

TEST_F(KickSequencesTest, AdvanceRunsItsStepsInOrderAndClearsTheFlagLast) {
  rig.store(Car{0.0, true});
  rig.sequences.kick_and_advance("rig-7");

  EXPECT_THAT(rig.events(), ElementsAreArray(advance_steps("rig-7")));
  EXPECT_EQ(flags_at_sync, "kick,-");
  EXPECT_EQ(flags(), "-,-");
}

TEST_F(KickSequencesTest, MissSessionExitsWithoutWaitingAndClearsBothFlagsLast) {
  claim_missed_start();
  rig.store(Car{30.0, true});  // not looked at: the car never moved
  rig.sequences.kick_and_miss_session("rig-7");

  EXPECT_THAT(rig.events(), ElementsAreArray(miss_session_steps("rig-7")));
  EXPECT_EQ(flags_at_sync, "kick,missed");
  EXPECT_EQ(flags(), "-,-");
}

struct StopWaitCase {
  const char* name;
  std::optional<Car> car;    // nullopt: the empty snapshot of a disconnected simulator
  // The default is about 31 years, so such a car keeps its first state for the whole wait.
  double stops_after = 1e9;  // seconds after the ignition pause when the car stops
  int expected_half_second_pauses;
};

class StopWait : public KickSequencesTest, public ::testing::WithParamInterface<StopWaitCase> {};

// The hook plays the car coming to rest: once the clock reaches the chosen moment, the next look
// finds a speed of 0.5.
TEST_P(StopWait, LooksEveryHalfSecondUntilTheCarIsStoppedOrOffTrack) {
  const StopWaitCase& c = GetParam();
  if (c.car) {
    rig.store(*c.car);
  } else {
    rig.snapshots.set_snapshot(Snapshot{});
  }
  // The first second is the pause after the ignition step; the looks at the car begin when it is
  // over.
  const double pause_over = rig.clock.now() + 1.0;
  rig.clock.on_sleep = [&](double now) {
    // The small margin absorbs rounding in the summed pauses, which could otherwise delay the stop
    // by one look.
    if (now >= pause_over + c.stops_after - 1e-9) rig.store(Car{0.5, true});
  };
  rig.sequences.kick_and_advance("rig-7");

  const auto events = rig.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "sleep:0.5"), c.expected_half_second_pauses);
  EXPECT_EQ(rig.commands.executed().size(), 2u);  // the car is exited in every case
  EXPECT_EQ(flags(), "-,-");
}

// The last number counts pauses, not looks. A car that stops after 2.0 seconds is seen moving at
// 0, 0.5, 1.0 and 1.5, which makes 4 pauses; 29.5 seconds make 59, and the wait gives up after 60.
// A speed of exactly 1.0 still counts as moving, while 0.99 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, StopWait,
    ::testing::Values(StopWaitCase{"stopped", Car{0.99, true}, 1e9, 0},
                      StopWaitCase{"fast_but_off_track", Car{50.0, false}, 1e9, 0},
                      StopWaitCase{"disconnected", std::nullopt, 1e9, 0},
                      StopWaitCase{"exactly_moving_speed_is_not_stopped", Car{1.0, true}, 1.5, 3},
                      StopWaitCase{"stops_after_two_seconds", Car{25.0, true}, 2.0, 4},
                      StopWaitCase{"stops_on_the_last_look", Car{25.0, true}, 29.5, 59},
                      StopWaitCase{"never_stops", Car{25.0, true}, 1e9, 60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KickSequencesTest, CarThatNeverStopsIsExitedAfterAboutThirtySeconds) {
  rig.store(Car{25.0, true});
  const double start = rig.clock.now();
  // Starts at a value no clock reading gives, so a run without exit_car fails the check.
  double exit_at = -1;
  rig.commands.on_execute = [&, start](const std::string& command, const Json&) {
    if (command == "exit_car") exit_at = rig.clock.now() - start;
  };
  rig.sequences.kick_and_advance("rig-7");
  // One second after the ignition step plus 60 looks half a second apart puts the exit at 31
  // seconds.
  EXPECT_DOUBLE_EQ(exit_at, 1.0 + 60 * 0.5);
}

TEST_F(KickSequencesTest, WithoutRigIdOnlyTheHardwareStepsRun) {
  rig.store(Car{0.0, true});
  rig.sequences.kick_and_advance("");
  claim_missed_start();
  // The first sequence has cleared this flag, so it is claimed again as a starter would do before
  // the second.
  rig.state.with([](DaemonFields& f) { f.kick_in_progress = true; });
  rig.sequences.kick_and_miss_session("");

  EXPECT_TRUE(rig.backend.calls().empty());
  EXPECT_EQ(rig.syncer.count(), 0);
  // Two sequences with two commands each, ignition and exit; an empty rig id skips the backend and
  // the sync but not these.
  EXPECT_EQ(rig.commands.executed().size(), 4u);
  EXPECT_EQ(flags(), "-,-");
}

// A failing step is logged and the next one still runs, pauses included, so the car's exit is
// tried and the backend told even though the ignition command threw.
TEST_F(KickSequencesTest, FailedSyncAndFailingStepsStillEndWithTheFlagsCleared) {
  rig.store(Car{0.0, true});
  rig.syncer.result = false;
  rig.commands.on_execute = [](const std::string& command, const Json&) {
    throw std::runtime_error(command + " blew up");
  };
  claim_missed_start();
  rig.sequences.kick_and_miss_session("rig-7");

  EXPECT_THAT(rig.events(),
              ElementsAreArray(Trace{
                  "command:toggle_ignition",
                  "ERROR:Plexaro-Daemon:[KICK] Step toggle_ignition failed: "
                  "toggle_ignition blew up",
                  "sleep:1",
                  "command:exit_car",
                  "ERROR:Plexaro-Daemon:[KICK] Step exit_car failed: exit_car blew up",
                  "sleep:3",
                  "backend:missed:rig-7",
                  "sync:rig-7:forced",
              }));
  EXPECT_EQ(flags(), "-,-");
}

TEST_F(KickSequencesTest, SyncThatThrowsCannotLeaveTheClaimBehind) {
  rig.store(Car{0.0, true});
  // The exception is a logic_error, so a handler for runtime_error alone would let it escape and
  // leave the flag set.
  rig.syncer.on_sync = [](const std::string&, SyncMode) { throw std::logic_error("unexpected"); };
  rig.sequences.kick_and_advance("rig-7");
  EXPECT_EQ(rig.events().back(), "ERROR:Plexaro-Daemon:[KICK] Step sync failed: unexpected");
  EXPECT_EQ(flags(), "-,-");
}

// The sequence leaves the session as its starter left it when it cannot
// reach the backend: only the flags change.
TEST_F(KickSequencesTest, FailedSyncLeavesTheClosedSessionAsTheStarterLeftIt) {
  rig.store(Car{0.0, true});
  rig.syncer.result = false;
  // Gives the session a limit that differs from an empty one, so a sequence that reset the limits
  // would be noticed.
  rig.state.with([](DaemonFields& f) { f.session_limits = {{"session_max_minutes", 10}}; });
  const DaemonFields before = rig.fields();
  rig.sequences.kick_and_advance("rig-7");
  const DaemonFields after = rig.fields();
  EXPECT_FALSE(after.kick_in_progress);
  EXPECT_EQ(after.session_active, before.session_active);
  EXPECT_EQ(after.session_limits, before.session_limits);
  EXPECT_EQ(after.session_id, before.session_id);
}

}  // namespace
