/*
 * Feeds lap capture one tick at a time and checks three results: the shared daemon fields, the
 * event trace, and the bodies sent to the fake backend. A capture takes at least two ticks: a rise
 * of the lap number marks the previous lap as pending, and a later tick with a new last-lap time
 * completes it. The last seen lap lives in the rig and carries over from tick to tick, so the
 * order of ticks within a test matters. Posts and kicks are only queued by a tick; they reach the
 * trace when the workers are run.
 */
#include "session/lap_capture.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session_rig.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

using ::testing::ElementsAre;

// A discarded value cannot be confused with JSON null: tick_with leaves the key out for this one,
// but passes null through as a present key.
const Json kAbsent = Json::value_t::discarded;

class LapCaptureTest : public ::testing::Test {
 protected:
  LapCaptureTest() { rig.set_rig_id("rig-7"); }

  // One tick of the stage: the lap number, and the simulator's last-lap time
  // (kAbsent for a map without it).
  void tick(std::int64_t lap, const Json& last_lap_time, const std::string& rig_id = "rig-7") {
    tick_with(telemetry_of(Car{40.0, true, lap}), last_lap_time, rig_id);
  }
  // Calls capture_laps alone, without supervise_session and without noting the phase, so whatever
  // a test sees here was caused by the capture itself.
  void tick_with(const Json& telemetry, const Json& last_lap_time,
                 const std::string& rig_id = "rig-7") {
    const JsonRawVariableMap raw(
        last_lap_time.is_discarded() ? Json::object() : Json{{"LapLastLapTime", last_lap_time}});
    rig.lap_capture.capture_laps(telemetry, raw, rig_id, rig.last_seen_lap);
  }
  // A pending capture for lap `lap - 1`, noted with last-lap time `noted`.
  void cross_line(std::int64_t lap, const Json& noted) {
    // The first tick makes lap - 1 the last seen lap, so the second one is a rise. Both carry the
    // same time, so the rise tick brings nothing new: cross_line(5, 90.0) leaves lap 4 pending
    // with 90.0 as the previous time.
    tick(lap - 1, noted);
    tick(lap, noted);
  }

  // With false the supervisor gets the recording kicks, so a kick shows up as one "kick:..." event
  // instead of the full sequence.
  SessionRig rig{false};
};

TEST_F(LapCaptureTest, RiseThenTimeCapturesTheLapInTheNextTick) {
  cross_line(5, 90.0);
  DaemonFields f = rig.fields();
  EXPECT_EQ(f.pending_lap_capture, 4);
  EXPECT_EQ(f.pending_lap_wait, 0);
  EXPECT_EQ(f.prev_last_lap_time, 90.0);
  EXPECT_TRUE(rig.events().empty());

  tick(5, 83.25);
  rig.run_workers();
  f = rig.fields();
  // Comparing the dump also fixes the key order and the number format. best_session_lap is 0 here
  // because the record holds the best the lap was judged against, while the field checked below
  // already holds 83.25. The timestamp is the rig's start time, as nothing moves the clock.
  EXPECT_EQ(f.last_lap_completed.dump(),
            R"({"lap_number":4,"session_lap_count":1,"lap_time_sec":83.25,"delta_to_best":0.0,)"
            R"("is_new_best":true,"best_session_lap":0,"track_name":"Spa-Francorchamps",)"
            R"("track_layout":"Grand Prix","car_name":"Mazda MX-5","timestamp":1700000000.0})");
  EXPECT_EQ(f.pending_lap_capture, std::nullopt);
  EXPECT_EQ(f.pending_lap_wait, 0);
  EXPECT_EQ(f.prev_last_lap_time, 83.25);
  EXPECT_EQ(f.session_laps_completed, 1);
  EXPECT_EQ(f.best_session_lap, 83.25);
  EXPECT_THAT(rig.events(),
              ElementsAre(info("Lap 4 completed: 83.250s NEW BEST!"), "backend:lap:rig-7"));
  EXPECT_EQ(rig.backend.calls().at(0).body.dump(),
            R"({"lap_time_sec":83.25,"track_name":"Spa-Francorchamps","track_layout":"Grand Prix",)"
            R"("car_name":"Mazda MX-5","lap_number":4,"is_valid":true})");
}

// Absent, null, zero, negative and unchanged last-lap times are no lap time:
// the capture waits, counting, and gives up in the 21st tick.
TEST_F(LapCaptureTest, GivesUpInThe21stTickAfterTheRise) {
  cross_line(5, 0);
  // The boolean and the string count as no time either; "91.2" is not converted. The loop starts
  // at index 1 (null) and reaches the absent key at wait 7, so 20 ticks use every entry at least
  // twice.
  const Json no_time[] = {kAbsent, nullptr, 0, 0.0, -1.0, false, "91.2"};
  for (int wait = 1; wait <= 20; ++wait) {
    tick(5, no_time[wait % std::size(no_time)]);
    EXPECT_EQ(rig.fields().pending_lap_wait, wait);
  }
  EXPECT_TRUE(rig.events().empty());

  // The wait count already stands at 20, so one more tick without a time drops the lap. The
  // previous time still follows the raw value, even a negative one.
  tick(5, -1.0);
  const DaemonFields f = rig.fields();
  EXPECT_EQ(f.pending_lap_capture, std::nullopt);
  EXPECT_EQ(f.pending_lap_wait, 0);
  EXPECT_EQ(f.prev_last_lap_time, -1.0);
  EXPECT_EQ(f.session_laps_completed, 0);
  EXPECT_EQ(f.last_lap_completed, nullptr);
  EXPECT_THAT(rig.events(),
              ElementsAre(warning("LapLastLapTime did not update after 20 ticks, skipping lap 4")));
}

TEST_F(LapCaptureTest, TimeArrivingInThe21stTickIsStillCaptured) {
  cross_line(5, 88.0);
  // These ticks use up the whole wait. The capture in the next tick shows that a new time takes
  // precedence over giving up.
  for (int wait = 1; wait <= 20; ++wait) tick(5, 88.0);
  tick(5, 87.5);
  EXPECT_EQ(rig.fields().session_laps_completed, 1);
  EXPECT_EQ(rig.events().at(0), info("Lap 4 completed: 87.500s NEW BEST!"));
}

TEST_F(LapCaptureTest, SecondRiseReplacesThePendingLapWithoutALine) {
  cross_line(5, 80.0);
  tick(5, 80.0);
  // Lap 4 is still pending with a wait of 1. The new rise overwrites it with lap 5 and sets the
  // wait back to 0, so lap 5 gets its full 20 ticks.
  tick(6, 80.0);
  EXPECT_EQ(rig.fields().pending_lap_capture, 5);
  EXPECT_EQ(rig.fields().pending_lap_wait, 0);
  tick(6, 81.0);
  EXPECT_EQ(rig.fields().session_laps_completed, 1);
  EXPECT_THAT(rig.events(), ElementsAre(info("Lap 5 completed: 81.000s NEW BEST!")));
}

TEST_F(LapCaptureTest, LapWithTheSameTimeAsTheLastOneIsGivenUp) {
  cross_line(2, 0);
  tick(2, 90.123);
  // The rise makes lap 2 pending with 90.123 as the previous time. Only a changed value counts as
  // a lap time, so an identical second lap looks like a stale reading until the wait runs out.
  tick(3, 90.123);
  for (int wait = 1; wait <= 21; ++wait) tick(3, 90.123);
  EXPECT_EQ(rig.fields().session_laps_completed, 1);
  EXPECT_EQ(rig.events().back(),
            warning("LapLastLapTime did not update after 20 ticks, skipping lap 2"));
}

TEST_F(LapCaptureTest, FirstTickAndFallingLapNumbersStartNothing) {
  // With no last seen lap there is nothing to compare with, so 9 only becomes the baseline. The
  // fall to 2 moves the baseline in the same way, which is why the following 3 counts as a rise.
  tick(9, 80.0);
  EXPECT_EQ(rig.fields().pending_lap_capture, std::nullopt);
  EXPECT_EQ(rig.last_seen_lap, 9);
  tick(2, 80.0);  // the simulator restarted its session
  EXPECT_EQ(rig.fields().pending_lap_capture, std::nullopt);
  EXPECT_EQ(rig.last_seen_lap, 2);
  tick(3, 80.0);
  EXPECT_EQ(rig.fields().pending_lap_capture, 2);
}

TEST_F(LapCaptureTest, LapIsJudgedAgainstTheBetterOfPersonalAndSessionBest) {
  struct Case {
    double personal_best;
    double session_best;
    double lap;
    bool new_best;
    double delta;
    // Held as Json because the dumps are compared: without an earlier best the record contains the
    // integer 0, otherwise a float such as 90.0.
    Json target;
    double session_best_after;
    const char* verdict;
  };
  // A best of 0 means there is none yet, and the target is the lower of those that exist. In the
  // second row the target is 90.0, so 91.0 is 1.0 slower and no new best, yet it still improves
  // the session best from 92.0 to 91.0. The fifth row shows that equalling the target is not a new
  // best.
  const Case cases[] = {
      {0, 0, 91.0, true, 0.0, 0, 91.0, "NEW BEST!"},
      {90.0, 92.0, 91.0, false, 1.0, 90.0, 91.0, "(+1.000s)"},
      {90.0, 92.0, 89.5, true, -0.5, 90.0, 89.5, "NEW BEST!"},
      {95.0, 90.0, 91.0, false, 1.0, 90.0, 90.0, "(+1.000s)"},
      {0, 92.0, 92.0, false, 0.0, 92.0, 92.0, "(+0.000s)"},
      {90.0, 0, 95.25, false, 5.25, 90.0, 95.25, "(+5.250s)"},
  };
  std::int64_t lap_number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.personal_best) + "/" + std::to_string(c.session_best) + " lap " +
                 std::to_string(c.lap));
    // Lap numbers keep rising across the cases, since a fall would start no capture. The noted
    // time 1.0 differs from every lap time in the table, so the next tick always brings a new one.
    cross_line(++lap_number, 1.0);
    // The previous case left its own session best behind, so both bests are set before the
    // capturing tick reads them.
    rig.state.with([&](DaemonFields& f) {
      f.global_personal_best = c.personal_best;
      f.best_session_lap = c.session_best;
    });
    rig.trace.clear();
    tick(lap_number, c.lap);
    const DaemonFields f = rig.fields();
    EXPECT_EQ(f.last_lap_completed["is_new_best"], c.new_best);
    EXPECT_DOUBLE_EQ(f.last_lap_completed["delta_to_best"].get<double>(), c.delta);
    EXPECT_TRUE(f.last_lap_completed["delta_to_best"].is_number_float());
    EXPECT_EQ(f.last_lap_completed["best_session_lap"].dump(), c.target.dump());
    EXPECT_EQ(f.best_session_lap, c.session_best_after);
    EXPECT_EQ(rig.events().at(0),
              info(fmt::format("Lap {} completed: {:.3f}s {}", lap_number - 1, c.lap, c.verdict)));
  }
}

TEST_F(LapCaptureTest, LapWithoutRigIdIsCountedAndLoggedButNotPosted) {
  cross_line(3, 0);
  // The rig id of the capturing tick decides: the line was crossed with "rig-7", but the time
  // arrives with an empty id. Running the workers afterwards would bring any queued post to light.
  tick(3, 95, "");
  rig.run_workers();
  EXPECT_EQ(rig.fields().session_laps_completed, 1);
  EXPECT_THAT(rig.events(), ElementsAre(info("Lap 2 completed: 95.000s NEW BEST!")));
  EXPECT_TRUE(rig.backend.calls().empty());
}

TEST_F(LapCaptureTest, RecordTakesTheNamesOfTheTickAndTheirDefaults) {
  cross_line(3, 0);
  // A key that is present but null stays null in the record and the post; only the missing layout
  // and car name get defaults.
  tick_with(Json{{"live_lap_num", 3}, {"track_name", nullptr}}, 95);
  rig.run_workers();
  const Json record = rig.fields().last_lap_completed;
  EXPECT_EQ(record["lap_time_sec"].dump(), "95.0");  // an integer time is stored as seconds
  EXPECT_EQ(record["track_name"], nullptr);
  EXPECT_EQ(record["track_layout"], "");
  EXPECT_EQ(record["car_name"], "Unknown Car");
  EXPECT_EQ(rig.backend.calls().at(0).body.dump(),
            R"({"lap_time_sec":95.0,"track_name":null,"track_layout":"",)"
            R"("car_name":"Unknown Car","lap_number":2,"is_valid":true})");
}

TEST_F(LapCaptureTest, LapDuringTheGraceIsPostedThenEndsTheSession) {
  rig.open_session(Json::object());
  rig.state.with([](DaemonFields& f) {
    f.session_timer_started = true;
    f.kick_pending = true;
  });
  // Fields changed directly leave no event, so the grace phase has to be noted by hand before the
  // lap.
  rig.note_phase();
  cross_line(8, 70.0);
  tick(8, 71.0);
  rig.run_workers();
  // The kick comes through the supervisor that lap capture holds, as supervise_session is never
  // called here. The post is queued ahead of the kick, and the phase is noted only after both have
  // run.
  EXPECT_THAT(rig.events(),
              ElementsAre("phase:waiting", "phase:running+grace",
                          info("Lap 7 completed: 71.000s NEW BEST!"),
                          info("[KICK] Lap completed \u2014 kicking driver after grace period."),
                          "backend:lap:rig-7", "kick:advance:rig-7", "phase:none+kick"));
}

}  // namespace
