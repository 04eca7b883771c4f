#include "session/session_supervisor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/metrics.h"
#include "refusing_workers.h"
#include "session_rig.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::session;
using namespace quorvant::testing;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// With the grace a driver whose time is up may finish the lap; with kNoGrace the kick comes in the
// tick that finds the time up.
const Json kTenMinutes = {{"session_max_minutes", 10}, {"session_grace_period_finish_lap", true}};
const Json kNoGrace = {{"session_max_minutes", 10}, {"session_grace_period_finish_lap", false}};

// The supervisor with RecordingKicks: a started sequence shows as
// "kick:advance:{rig}" or "kick:missed:{rig}" once the workers run.
class Supervisor : public ::testing::Test {
 protected:
  Supervisor() { rig.set_rig_id("rig-7"); }

  // Opens a session whose clock started `minutes` ago; the trace starts afresh.
  void clock_running_for(double minutes, const Json& limits = kTenMinutes) {
    // Speed 5.0 starts the clock in this tick, and running the workers uses up its start event.
    // What a test finds in the trace or the queue afterwards comes from its own steps. The fake
    // clock is not set back, so in a loop a new session starts at the time the last one reached.
    rig.open_session(limits);
    rig.tick(Car{5.0, true});
    rig.run_workers();
    rig.clock.advance(minutes * 60);
    rig.trace.clear();
  }
  void tick_and_run(const Car& car) {
    rig.tick(car);
    rig.run_workers();
  }
  void claim_elsewhere() {
    ASSERT_TRUE(rig.state.try_claim_kick());
    // Notes the phase with the claim in it, so that the next tick does not report the claim as a
    // change of its own.
    rig.note_phase();
  }
  void release_claim() {
    // The recorded kicks leave the claim in place after the workers have run, so tests with
    // several rounds must clear it. A missed start sets a second flag beside the claim, and both
    // have to go.
    rig.state.with([](DaemonFields& f) {
      f.kick_in_progress = false;
      f.missed_session_in_progress = false;
    });
  }

  // The argument false selects the recorded kicks, so no sequence with its commands and sleeps
  // runs here.
  SessionRig rig{false};
};

TEST_F(Supervisor, ClockStartsOnlyAboveMovingSpeedAndSendsStart) {
  rig.open_session(kTenMinutes);
  // The limit of 1.0 is exclusive: 0.5 and 1.0 leave the session waiting, 1.0001 starts it. The
  // start time is that of the starting tick, kRigStart + 7, and not the time the session was
  // opened.
  rig.tick(Car{0.5, true});
  rig.tick(Car{1.0, true});
  EXPECT_FALSE(rig.fields().session_timer_started);
  rig.clock.advance(7);
  tick_and_run(Car{1.0001, true});

  EXPECT_TRUE(rig.fields().session_timer_started);
  EXPECT_EQ(rig.fields().session_start_time, kRigStart + 7);
  EXPECT_THAT(rig.events(),
              ElementsAre("phase:waiting", info("Driver is moving \u2014 session timer started!"),
                          "phase:running", "backend:event:start:rig-7"));
}

// Each trigger counts its kick once, by its reason, in the process's registry.
TEST_F(Supervisor, EveryKickIsCountedByItsReasonAndEveryClockStartOnce) {
  struct Case {
    KickReason reason;
    std::function<void()> drive;
  };
  const Case cases[] = {
      {KickReason::missed_start,
       [this] {
         rig.open_session(kTenMinutes);
         rig.clock.advance(300.001);
         tick_and_run(Car{0.0, true});
       }},
      {KickReason::time_up,
       [this] {
         clock_running_for(10, kNoGrace);
         tick_and_run(Car{40.0, true});
       }},
      {KickReason::stopped_in_grace,
       [this] {
         clock_running_for(10);
         tick_and_run(Car{0.0, true});
       }},
      {KickReason::grace_over,
       [this] {
         clock_running_for(10);
         tick_and_run(Car{40.0, true});
         rig.clock.advance(120);
         tick_and_run(Car{40.0, true});
       }},
      {KickReason::lap_after_grace,
       [this] {
         clock_running_for(10);
         tick_and_run(Car{40.0, true});
         rig.supervisor.on_lap_captured("rig-7");
       }},
      {KickReason::untimed_off_track,
       [this] {
         clock_running_for(1, {{"session_max_minutes", 0}});
         for (int i = 0; i < 61; ++i) tick_and_run(Car{5.0, false});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(LabelValues<KickReason>::values[static_cast<std::size_t>(c.reason)]);
    auto& kicks = metrics().kicks;
    const std::uint64_t before = kicks[c.reason].value();
    std::uint64_t all_before = 0;
    for (std::size_t i = 0; i < label_count<KickReason>(); ++i) all_before += kicks.at(i).value();
    c.drive();
    std::uint64_t all = 0;
    for (std::size_t i = 0; i < label_count<KickReason>(); ++i) all += kicks.at(i).value();
    EXPECT_EQ(kicks[c.reason].value() - before, 1u);
    EXPECT_EQ(all - all_before, 1u);
    release_claim();
  }
  const std::uint64_t starts = metrics().session_clock_starts.value();
  clock_running_for(0);
  EXPECT_EQ(metrics().session_clock_starts.value() - starts, 1u);
}

TEST_F(Supervisor, FreshRigIdReplacesTheTicksRigIdWhenTheClockStarts) {
  rig.open_session(kTenMinutes);
  rig.set_rig_id("rig-new");
  std::string rig_id = "rig-old";
  // The rig id is passed by reference. The supervisor reads the id afresh when the clock starts
  // and writes it back, so the caller goes on with "rig-new" and the event is sent under it.
  rig.supervisor.supervise_session(telemetry_of(Car{3.0, true}), rig_id);
  rig.run_workers();
  EXPECT_EQ(rig_id, "rig-new");
  EXPECT_EQ(rig.backend.calls().at(0).rig_id, "rig-new");

  // Without a rig id the clock starts all the same, and no event is sent.
  rig.open_session(kTenMinutes);
  rig.set_rig_id("");
  rig_id = "rig-old";
  rig.supervisor.supervise_session(telemetry_of(Car{3.0, true}), rig_id);
  // An empty id is written back as well; the old one is not kept as a fallback. With no id there
  // is nothing to queue, which the empty worker queue shows.
  EXPECT_EQ(rig_id, "");
  EXPECT_TRUE(rig.fields().session_timer_started);
  EXPECT_EQ(rig.workers.pending(), 0u);
}

TEST_F(Supervisor, UnreadableRigIdLeavesTheSessionWaitingForTheNextTick) {
  rig.open_session(kTenMinutes);
  // The bytes ff and fe are not valid UTF-8, so reading the file throws. The id must be read
  // before the timer flag is set: otherwise the session would count as started and its start event
  // would never be sent.
  rig.home.write(".quorvant/.env.local", "RIG_ID=\"\xff\xfe\"\n");
  std::string rig_id = "rig-7";
  EXPECT_THROW(rig.supervisor.supervise_session(telemetry_of(Car{3.0, true}), rig_id),
               std::runtime_error);
  EXPECT_FALSE(rig.fields().session_timer_started);

  rig.home.write(".quorvant/.env.local", "RIG_ID=rig-9\n");
  rig.supervisor.supervise_session(telemetry_of(Car{3.0, true}), rig_id);
  rig.run_workers();
  EXPECT_TRUE(rig.fields().session_timer_started);
  // One event in total: the failed tick queued none, and the retry sent its own under the new id.
  EXPECT_EQ(rig.backend.operations(), std::vector<std::string>{"event"});
  EXPECT_EQ(rig_id, "rig-9");
}

TEST_F(Supervisor, MissedStartOnlyAfterMoreThan300Seconds) {
  rig.open_session(kTenMinutes);
  // The limit is exclusive: at exactly 300 s the session is still open, and 0.001 s more makes the
  // start a missed one.
  rig.clock.advance(300);
  rig.tick(Car{0.0, true});
  EXPECT_TRUE(rig.fields().session_active);
  rig.clock.advance(0.001);
  tick_and_run(Car{0.0, true});
  EXPECT_EQ(phase_of(rig.fields()), "none+missed-kick");
  EXPECT_EQ(rig.recorded_kicks.kicks(), std::vector<std::string>{"kick:missed:rig-7"});
}

TEST_F(Supervisor, MissedStartNeverFiresWithoutEnterTimeOrForAMovingDriver) {
  rig.open_session(kTenMinutes);
  // An enter time of 0 means that none is known. Without that rule the wait would be counted from
  // 0 and the driver kicked at once.
  rig.state.with([](DaemonFields& f) { f.session_enter_time = 0; });
  rig.clock.advance(10'000);
  rig.tick(Car{0.0, true});
  EXPECT_EQ(phase_of(rig.fields()), "waiting");

  // Moving in the first tick after a long wait starts the clock instead.
  rig.state.with([&](DaemonFields& f) { f.session_enter_time = kRigStart; });
  // The wait is now 10,000 s, well over 300, but movement is looked at first. Speed 2.0 starts the
  // clock, and the one spawned worker is its start event, not a kick.
  rig.tick(Car{2.0, true});
  EXPECT_EQ(phase_of(rig.fields()), "running");
  EXPECT_EQ(rig.workers.spawned(), 1);  // the "start" event only
}

TEST_F(Supervisor, TimeIsUpWhenTheElapsedMinutesReachTheLimit) {
  struct Case {
    Json limits;
    double elapsed_minutes;
    bool up;
  };
  // The limit itself counts as up: 12.49 min is not enough for a limit of 12.5, while 12.5 is. The
  // cases from the third on name no grace setting and still expect a pending kick, so a missing
  // setting counts as grace granted.
  const Case cases[] = {
      {kTenMinutes, 9.99, false},
      {kTenMinutes, 10.0, true},
      {{{"session_max_minutes", 12.5}}, 12.49, false},
      {{{"session_max_minutes", 12.5}}, 12.5, true},
      {Json::object(), 10.0, true},                       // absent: 10
      {{{"session_max_minutes", nullptr}}, 9.99, false},  // null: 10
      {{{"session_max_minutes", nullptr}}, 10.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits.dump() + " after " + std::to_string(c.elapsed_minutes));
    clock_running_for(c.elapsed_minutes, c.limits);
    rig.tick(Car{40.0, true});
    EXPECT_EQ(rig.fields().kick_pending, c.up);
  }
}

TEST_F(Supervisor, GraceBeginsWithTheElapsedMinutesToOneDecimal) {
  // 10.26 min are 615.6 s, printed as 10.3. The second tick comes 5 s later and must leave
  // kick_pending_time at 615.6 s, or the two minutes of grace would begin anew with each tick.
  clock_running_for(10.26);
  rig.tick(Car{40.0, true});
  rig.clock.advance(5);
  rig.tick(Car{40.0, true});  // a running grace is not begun again

  EXPECT_THAT(rig.events(),
              ElementsAre(info("[SESSION] Time expired (10.3 min). Waiting for lap to finish."),
                          "phase:running+grace"));
  EXPECT_EQ(rig.fields().kick_pending_time, kRigStart + 10.26 * 60);
}

TEST_F(Supervisor, TimeUpWhileStandingBeginsTheGraceAndKicksInTheSameTick) {
  clock_running_for(10);
  // Time is checked before the stop, so one tick does both. The phase is noted after the tick, and
  // so running+grace does not appear between the two lines.
  tick_and_run(Car{0.0, true});
  EXPECT_THAT(
      rig.events(),
      ElementsAre(info("[SESSION] Time expired (10.0 min). Waiting for lap to finish."),
                  info("[KICK] Driver stopped car during grace period. Kicking immediately."),
                  "phase:none+kick", "kick:advance:rig-7"));
}

TEST_F(Supervisor, ForcedKickAfterTwoMinutesOfGrace) {
  clock_running_for(10);
  rig.tick(Car{40.0, true});
  // The grace began at the previous tick. After 119.5 s it has lasted 1.99 min; the further 0.5 s
  // makes it 2.0, which is enough although the car is still moving at 40.
  rig.clock.advance(119.5);
  rig.tick(Car{1.0, true});  // 1.0 is not stopped, and 1.99 min is not 2
  EXPECT_EQ(phase_of(rig.fields()), "running+grace");
  rig.clock.advance(0.5);
  tick_and_run(Car{40.0, true});
  EXPECT_THAT(rig.events(),
              ElementsAre(info("[SESSION] Time expired (10.0 min). Waiting for lap to finish."),
                          "phase:running+grace",
                          warning("Driver ignored grace period for 2.0 min. Forcing kick."),
                          "phase:none+kick", "kick:advance:rig-7"));
}

// A guarded trigger that meets a running sequence changes nothing and writes
// no line; it fires in the first tick after the claim is released.
TEST_F(Supervisor, GuardedTriggersWaitForTheRunningSequence) {
  // arrange brings the session to the point where the next tick at the given speed would fire the
  // trigger. line and kick are what that tick must write once the claim is free.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    double speed;
    std::string line;
    std::string kick;
  };
  const Case cases[] = {
      {"missed start",
       [&] {
         rig.open_session(kTenMinutes);
         rig.clock.advance(301);
       },
       0.0, warning("Driver failed to start moving within 5 minutes! Kicking to end of queue."),
       "kick:missed:rig-7"},
      {"immediate kick", [&] { clock_running_for(10, kNoGrace); }, 40.0,
       info("[SESSION] Time expired (10.0 min). Kicking immediately."), "kick:advance:rig-7"},
      {"forced kick",
       [&] {
         clock_running_for(10);
         rig.tick(Car{40.0, true});
         rig.clock.advance(120);
       },
       40.0, warning("Driver ignored grace period for 2.0 min. Forcing kick."),
       "kick:advance:rig-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The kick recorded in the previous case still holds the claim, which would block this case's
    // own steps.
    release_claim();
    c.arrange();
    // The claim is taken after arrange, so the ticks in there run without it and only the trigger
    // under test meets it.
    claim_elsewhere();
    const std::string phase_before = phase_of(rig.fields());
    rig.trace.clear();
    tick_and_run(Car{c.speed, true});
    EXPECT_EQ(phase_of(rig.fields()), phase_before);
    EXPECT_TRUE(rig.events().empty());

    release_claim();
    // Noting the phase before the trace is cleared keeps the release itself out of the expected
    // events.
    rig.note_phase();
    rig.trace.clear();
    // The clock has not moved since the blocked tick, so the line still says 10.0 or 2.0 min. The
    // trigger fires because its condition still holds, not because the blocked attempt was
    // remembered.
    tick_and_run(Car{c.speed, true});
    // The phase is matched by its beginning, since a missed start ends in none+missed-kick and the
    // other two in none+kick.
    EXPECT_THAT(rig.events(), ElementsAre(c.line, ::testing::StartsWith("phase:none+"), c.kick));
  }
}

// A closing trigger closes the session whatever runs; it starts its sequence
// only when it wins the claim.
TEST_F(Supervisor, ClosingTriggersCloseTheSessionButStartNoSecondSequence) {
  struct Case {
    const char* name;
    std::function<void()> fire;
    std::string line;
  };
  const Case cases[] = {
      {"stop in grace",
       [&] {
         // 0.5 is below the 1.0 that still counts as moving in the grace.
         rig.tick(Car{0.5, true});
       },
       info("[KICK] Driver stopped car during grace period. Kicking immediately.")},
      {"lap completed", [&] { rig.supervisor.on_lap_captured("rig-7"); },
       info("[KICK] Lap completed \u2014 kicking driver after grace period.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_running_for(10);
    // Time is up at 10 min, so this tick begins the grace that both triggers need.
    rig.tick(Car{40.0, true});
    claim_elsewhere();
    rig.trace.clear();
    const int spawned_before = rig.workers.spawned();
    c.fire();
    rig.run_workers();
    EXPECT_EQ(rig.events().at(0), c.line);
    // The session is gone, and the +kick comes from the claim taken above. The unchanged worker
    // count proves that the trigger queued no sequence of its own.
    EXPECT_EQ(phase_of(rig.fields()), "none+kick");
    EXPECT_EQ(rig.workers.spawned(), spawned_before);
    release_claim();
  }
}

TEST_F(Supervisor, UntimedEndWhileASequenceRunsClosesWithoutStartingOne) {
  // A limit of 0 makes the session untimed, so 30 minutes on the clock do not end it. What ends it
  // is the car being off track for 61 ticks in a row.
  clock_running_for(30, {{"session_max_minutes", 0}});
  claim_elsewhere();
  rig.trace.clear();
  rig.ticks(61, Car{0.0, false});
  rig.run_workers();
  EXPECT_EQ(rig.events().front(),
            info("[SESSION] Untimed session - driver exited car. Ending session early."));
  EXPECT_EQ(phase_of(rig.fields()), "none+kick");
  EXPECT_TRUE(rig.recorded_kicks.kicks().empty());
}

TEST_F(Supervisor, OffTrackCountIsKeptOnlyForARunningUntimedSession) {
  clock_running_for(1, {{"session_max_minutes", 0}});
  rig.ticks(5, Car{0.0, false});
  EXPECT_EQ(rig.fields().off_track_ticks, 5);
  // Only session_active is cleared, so the count of 5 stays to be compared. A count that went on
  // would reach 10.
  rig.state.with([](DaemonFields& f) { f.session_active = false; });
  rig.ticks(5, Car{0.0, false});
  EXPECT_EQ(rig.fields().off_track_ticks, 5);  // untouched without a session

  clock_running_for(1, kTenMinutes);  // a timed session resets it
  rig.tick(Car{0.0, false});
  EXPECT_EQ(rig.fields().off_track_ticks, 0);
}

TEST_F(Supervisor, LapOutsideTheGraceDoesNothing) {
  clock_running_for(3);
  // At 3 of 10 minutes no kick is pending, so the finished lap is an ordinary one and must not end
  // the session.
  rig.supervisor.on_lap_captured("rig-7");
  EXPECT_EQ(phase_of(rig.fields()), "running");
  EXPECT_TRUE(rig.events().empty());
}

TEST_F(Supervisor, LimitThatIsNoNumberCountsAsTenMinutesWithOneWarning) {
  // The limit is the text "15" and not a number. At 9.5 min nothing is pending, and 30 s later
  // time is up, so 10 is enforced and not 15. The warning stands before phase:running, which
  // places it in the tick that started the clock; the later ticks do not repeat it.
  rig.open_session({{"session_max_minutes", "15"}});
  rig.tick(Car{5.0, true});
  rig.clock.advance(9.5 * 60);
  rig.ticks(3, Car{40.0, true});
  EXPECT_FALSE(rig.fields().kick_pending);
  rig.clock.advance(30);
  rig.tick(Car{40.0, true});
  EXPECT_THAT(rig.events(),
              ElementsAre("phase:waiting", info("Driver is moving \u2014 session timer started!"),
                          warning("[SESSION] session_max_minutes is not a number (\"15\"); "
                                  "enforcing 10 minutes instead."),
                          "phase:running",
                          info("[SESSION] Time expired (10.0 min). Waiting for lap to finish."),
                          "phase:running+grace"));
}

TEST_F(Supervisor, SequenceThatCannotStartReleasesItsClaim) {
  RefusingWorkers refusing;
  // This supervisor works on the rig's own state, so rig.fields() shows what it did. Its workers
  // refuse the sequence after the claim has been taken.
  SessionSupervisor supervisor(rig.state, rig.env_loader, rig.backend, rig.recorded_kicks, refusing,
                               rig.clock, rig.log);
  rig.open_session(kTenMinutes);
  rig.clock.advance(301);
  std::string rig_id = "rig-7";
  EXPECT_THROW(supervisor.supervise_session(telemetry_of(Car{0.0, true}), rig_id),
               std::runtime_error);
  // The session is closed, but neither kick flag is left. A claim that stayed would hold back
  // later kicks and the periodic syncs, with no sequence running that could release it.
  EXPECT_EQ(phase_of(rig.fields()), "none");
}

}  // namespace
