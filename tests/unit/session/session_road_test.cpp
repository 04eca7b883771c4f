// The road of one driver's session and the roads that leave it, driven tick by
// tick as the main loop drives them, with the real kick sequences over fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "session_rig.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

using ::testing::ElementsAreArray;

const Json kTenMinutesWithGrace = {{"session_max_minutes", 10},
                                   {"session_grace_period_finish_lap", true}};

class SessionRoad : public ::testing::Test {
 protected:
  SessionRoad() { rig.set_rig_id("rig-7"); }

  // Opens a session, lets the driver start at once and drives to the moment
  // the time is up; the trace starts afresh there.
  void drive_until_time_is_up(const Json& limits) {
    rig.open_session(limits);
    rig.tick(Car{12.0, true, 1});
    rig.run_workers();
    rig.clock.advance(600);
    rig.tick(Car{40.0, true});
    rig.trace.clear();
  }

  SessionRig rig;
};

TEST_F(SessionRoad, OneDriverFromEnterCarToTheNextDriverWaiting) {
  CoastingCar car(rig, 20.0);
  // After "end" and "advance" the backend holds the next driver's session.
  rig.syncer.on_sync = [&](const std::string&, SyncMode) {
    const double now = rig.clock.now();
    rig.state.with([&](DaemonFields& f) {
      f.session_active = true;
      f.session_timer_started = false;
      f.session_enter_time = now;
      f.session_id = "session-2";
      f.session_limits = kTenMinutesWithGrace;
      f.kick_pending = false;
    });
    rig.note_phase();
  };

  rig.open_session(kTenMinutesWithGrace);
  rig.ticks(40, Car{0.0, true, 1});
  rig.clock.advance(0.05);
  rig.tick(Car{3.5, true, 1});
  const double clock_started = rig.clock.now();
  rig.run_workers();

  rig.clock.advance(94.0);
  rig.tick(Car{45.0, true, 2});
  rig.clock.advance(0.05);
  rig.tick(Car{45.0, true, 2, 94.512});
  rig.run_workers();

  rig.clock.set_now(clock_started + 600);
  rig.tick(Car{44.0, true, 2, 94.512});
  rig.clock.advance(41.0);
  rig.tick(Car{44.0, true, 3, 94.512});
  rig.clock.advance(0.05);
  rig.tick(Car{44.0, true, 3, 96.112});
  rig.run_workers();

  rig.clock.advance(0.05);
  rig.ticks(30, Car{0.0, false, 3, 96.112});

  const Trace expected = {
      "phase:waiting",
      info("Driver is moving \u2014 session timer started!"),
      "phase:running",
      "backend:event:start:rig-7",
      info("Lap 1 completed: 94.512s NEW BEST!"),
      "backend:lap:rig-7",
      info("[SESSION] Time expired (10.0 min). Waiting for lap to finish."),
      "phase:running+grace",
      info("Lap 2 completed: 96.112s (+1.600s)"),
      info("[KICK] Lap completed \u2014 kicking driver after grace period."),
      "phase:none+kick",
      "backend:lap:rig-7",
  };
  // The car coasts from 20 m/s: three more looks until it is below 1.0.
  EXPECT_THAT(rig.events(), ElementsAreArray(around_advance(
                                expected, "rig-7", {"phase:waiting+kick", "phase:waiting"}, 3)));
  const DaemonFields f = rig.fields();
  EXPECT_EQ(f.session_laps_completed, 2);
  EXPECT_EQ(f.best_session_lap, 94.512);
  EXPECT_EQ(f.session_id, "session-2");
}

TEST_F(SessionRoad, DriverWhoNeverMovesIsSentBackAfterMoreThan300Seconds) {
  rig.open_session(kTenMinutesWithGrace);
  rig.tick(Car{0.0, true, 1});
  rig.clock.advance(300);
  rig.tick(Car{1.0, true, 1});  // exactly 300 s, and 1.0 is not moving
  rig.clock.advance(0.05);
  rig.tick(Car{0.4, true, 1});
  rig.run_workers();
  rig.clock.advance(0.05);
  rig.tick(Car{0.0, true, 1});

  Trace expected = {
      "phase:waiting",
      warning("Driver failed to start moving within 5 minutes! Kicking to end of queue."),
      "phase:none+missed-kick"};
  for (const auto& step : miss_session_steps("rig-7")) expected.push_back(step);
  expected.push_back("phase:none");
  EXPECT_THAT(rig.events(), ElementsAreArray(expected));
}

TEST_F(SessionRoad, GraceEndedByTheCarStopping) {
  drive_until_time_is_up(kTenMinutesWithGrace);
  rig.clock.advance(20);
  rig.tick(Car{1.0, true});  // exactly 1.0 is not stopped
  rig.clock.advance(0.05);
  rig.tick(Car{0.8, true});
  rig.run_workers();

  EXPECT_THAT(rig.events(),
              ElementsAreArray(around_advance(
                  {info("[KICK] Driver stopped car during grace period. Kicking immediately."),
                   "phase:none+kick"},
                  "rig-7", {"phase:none"})));
}

TEST_F(SessionRoad, GraceEndedByForceAfterTwoMinutes) {
  CoastingCar car(rig, 40.0);
  drive_until_time_is_up(kTenMinutesWithGrace);
  rig.clock.advance(119.5);
  rig.tick(Car{40.0, true});
  rig.clock.advance(0.5);
  rig.tick(Car{40.0, true});
  rig.clock.advance(0.05);
  rig.tick(Car{40.0, true});  // the kick runs: no second one
  rig.run_workers();

  // The car coasts from 40 m/s: eight more looks until it is below 1.0.
  EXPECT_THAT(
      rig.events(),
      ElementsAreArray(around_advance(
          {warning("Driver ignored grace period for 2.0 min. Forcing kick."), "phase:none+kick"},
          "rig-7", {"phase:none"}, 8)));
}

TEST_F(SessionRoad, WithoutGraceTheDriverIsKickedWhenTheTimeIsUp) {
  rig.open_session({{"session_max_minutes", 10}, {"session_grace_period_finish_lap", false}});
  rig.tick(Car{12.0, true, 1});
  rig.run_workers();
  rig.trace.clear();
  rig.clock.advance(599.5);
  rig.tick(Car{40.0, true});
  rig.clock.advance(0.5);
  rig.tick(Car{0.0, true});

  EXPECT_THAT(rig.events(), ElementsAreArray(Trace{
                                info("[SESSION] Time expired (10.0 min). Kicking immediately."),
                                "phase:none+kick",
                            }));
  EXPECT_EQ(rig.workers.pending(), 1u);
}

TEST_F(SessionRoad, UntimedSessionEndsOnThe61stTickOffTrack) {
  rig.open_session({{"session_max_minutes", 0},
                    {"session_max_laps", nullptr},
                    {"session_grace_period_finish_lap", true}});
  rig.tick(Car{12.0, true, 1});
  rig.run_workers();
  rig.trace.clear();
  rig.clock.advance(3600);  // an untimed session has no time limit
  rig.ticks(60, Car{0.0, false, 1});
  rig.tick(Car{0.0, true, 1});  // back on track: the count starts again
  rig.ticks(60, Car{0.0, false, 1});
  EXPECT_TRUE(rig.events().empty());
  EXPECT_EQ(rig.fields().off_track_ticks, 60);

  rig.tick(Car{0.0, false, 1});
  rig.run_workers();
  EXPECT_THAT(rig.events(),
              ElementsAreArray(around_advance(
                  {info("[SESSION] Untimed session - driver exited car. Ending session early."),
                   "phase:none+kick"},
                  "rig-7", {"phase:none"})));
  EXPECT_EQ(rig.fields().off_track_ticks, 0);
}

TEST_F(SessionRoad, RemoteKickDuringGraceThenStopClosesWithoutSecondSequence) {
  drive_until_time_is_up(kTenMinutesWithGrace);
  // The kick_and_advance hardware command claims and starts its sequence; it
  // leaves the session open.
  ASSERT_TRUE(rig.state.try_claim_kick());
  rig.workers.spawn([&] { rig.sequences.kick_and_advance("rig-7"); });
  rig.clock.advance(0.05);
  rig.tick(Car{30.0, true});
  rig.clock.advance(0.05);
  rig.tick(Car{0.5, true});
  EXPECT_EQ(rig.workers.pending(), 1u);
  rig.run_workers();

  EXPECT_THAT(rig.events(),
              ElementsAreArray(around_advance(
                  {"phase:running+grace+kick",
                   info("[KICK] Driver stopped car during grace period. Kicking immediately."),
                   "phase:none+kick"},
                  "rig-7", {"phase:none"})));
}

TEST_F(SessionRoad, SyncDuringGraceBeginsTheGraceAgainWithItsFirstStart) {
  drive_until_time_is_up(kTenMinutesWithGrace);
  rig.clock.advance(90);
  // A periodic sync applies the same active session: it clears kick_pending.
  rig.state.with([](DaemonFields& f) { f.kick_pending = false; });
  rig.note_phase();
  rig.tick(Car{40.0, true});
  rig.clock.advance(29.5);
  rig.tick(Car{40.0, true});  // 1.99 min after the first grace began
  rig.clock.advance(0.5);
  rig.tick(Car{40.0, true});  // 2 min: the overrun counts from the first grace

  EXPECT_THAT(rig.events(),
              ElementsAreArray(Trace{
                  "phase:running",
                  info("[SESSION] Time expired (11.5 min). Waiting for lap to finish."),
                  "phase:running+grace",
                  warning("Driver ignored grace period for 2.0 min. Forcing kick."),
                  "phase:none+kick",
              }));
}

TEST_F(SessionRoad, AGraceOfAnEarlierClockIsNotTakenUpByTheNextSession) {
  drive_until_time_is_up(kTenMinutesWithGrace);
  rig.clock.advance(5);
  rig.tick(Car{0.5, true});  // stop in grace: the kick
  rig.run_workers();
  // The next driver moves a minute later; their time runs out ten minutes on.
  rig.clock.advance(60);
  rig.open_session(kTenMinutesWithGrace);
  rig.tick(Car{12.0, true, 1});
  rig.clock.advance(600);
  rig.trace.clear();
  rig.tick(Car{40.0, true});
  rig.clock.advance(119.5);
  rig.tick(Car{40.0, true});

  EXPECT_THAT(rig.events(),
              ElementsAreArray(Trace{
                  info("[SESSION] Time expired (10.0 min). Waiting for lap to finish."),
                  "phase:running+grace",
              }));
  EXPECT_EQ(rig.fields().kick_pending_time, rig.clock.now() - 119.5);
}

TEST_F(SessionRoad, DisconnectDuringGraceKeepsTheGraceUntilTheCarIsSlow) {
  drive_until_time_is_up(kTenMinutesWithGrace);
  // The main loop at a disconnect: only session_active is cleared.
  rig.state.with([](DaemonFields& f) {
    f.connected = false;
    f.session_active = false;
  });
  rig.snapshots.set_snapshot(Snapshot{});
  rig.note_phase();
  rig.clock.advance(400);
  rig.tick(Car{20.0, true});
  rig.clock.advance(0.05);
  rig.tick(Car{0.2, true});
  rig.run_workers();

  EXPECT_THAT(rig.events(),
              ElementsAreArray(around_advance(
                  {"phase:none+grace",
                   info("[KICK] Driver stopped car during grace period. Kicking immediately."),
                   "phase:none+kick"},
                  "rig-7", {"phase:none"})));
}

// A remote kick_and_advance command claims the kick on its own thread while
// the tick fires a trigger: exactly one sequence starts, whoever wins.
TEST(SessionRoadRace, TwoClaimsStartOneSequence) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "stop in grace" : "immediate kick");
    SessionRig rig(false);
    rig.set_rig_id("rig-7");
    for (int round = 0; round < 50; ++round) {
      rig.state.with([](DaemonFields& f) { f.kick_in_progress = false; });
      rig.open_session({{"session_max_minutes", 10}, {"session_grace_period_finish_lap", closing}});
      rig.tick(Car{12.0, true, 1});
      rig.clock.advance(600);
      if (closing) rig.tick(Car{40.0, true, 1});  // the grace begins
      rig.workers.run_all();
      const std::size_t kicks_before = rig.recorded_kicks.kicks().size();

      std::atomic<bool> remote_won{false};
      std::thread remote([&] { remote_won = rig.state.try_claim_kick(); });
      rig.tick(Car{0.0, true, 1});
      remote.join();
      rig.workers.run_all();

      const std::size_t supervisor_sequences = rig.recorded_kicks.kicks().size() - kicks_before;
      EXPECT_EQ(supervisor_sequences + (remote_won ? 1 : 0), 1u);
      EXPECT_TRUE(rig.fields().kick_in_progress);
      // A closing trigger closes the session even when the remote claim won.
      EXPECT_EQ(rig.fields().session_active, !closing && remote_won);
    }
  }
}

// The sequence runs on its own thread while the loop goes on ticking, storing
// snapshots that the sequence's stop wait reads.
TEST(SessionRoadThreads, SequenceOnItsOwnThreadWhileTheLoopTicks) {
  SessionRig rig;
  rig.set_rig_id("rig-7");
  rig.open_session({{"session_max_minutes", 10}, {"session_grace_period_finish_lap", true}});
  rig.tick(Car{12.0, true});
  rig.workers.run_all();
  rig.clock.advance(600);
  rig.tick(Car{30.0, true});
  rig.tick(Car{0.9, true});
  ASSERT_EQ(rig.workers.pending(), 1u);

  std::thread worker([&] { rig.workers.run_all(); });
  for (int i = 0; i < 200; ++i) rig.tick(Car{i < 100 ? 0.9 : 0.0, i < 150});
  worker.join();

  const DaemonFields f = rig.fields();
  EXPECT_FALSE(f.kick_in_progress);
  EXPECT_FALSE(f.session_active);
  EXPECT_EQ(rig.workers.pending(), 0u);
  EXPECT_EQ(rig.commands.executed().size(), 2u);
  EXPECT_EQ(rig.syncer.count(), 1);
}

}  // namespace
