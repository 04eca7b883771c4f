// The road of one driver's session with the real session sync over scripted
// backend replies: the backend's truth meets the supervisor and the kick.
#include <date/date.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "session_rig.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

using ::testing::ElementsAreArray;

// The backend's way of writing a wall-clock time.
std::string iso_utc(double seconds) {
  // The cast drops fractions of a second, so a reply carries whole seconds. Both replies for the
  // first driver are built at whole-second steps from kRigStart: 20 s after it, and 630 s after
  // the clock's start, once set_now has removed the 0.05 s of the lap ticks.
  return date::format("%FT%TZ",
                      date::sys_seconds{std::chrono::seconds{static_cast<long long>(seconds)}});
}

TEST(SessionRoadWithSync, OneDriverToTheNextDriverWhoseSessionTheBackendOpens) {
  SessionRig rig(true, true);
  rig.set_rig_id("rig-7");
  const Json limits = {{"session_max_minutes", 10},
                       {"session_max_laps", nullptr},
                       {"session_grace_period_finish_lap", true}};
  // The car first moves 12 s after the session opens. The time limit counts from that moment and
  // not from the opening, so ten minutes are up at kRigStart + 612.
  const double clock_start = kRigStart + 12;
  // A lambda and not a constant, because server_time has to be the rig's time at the moment of the
  // call.
  auto first_driver = [&] {
    return Json{{"server_time", iso_utc(rig.clock.now())},
                {"has_active_session", true},
                {"session_id", "s-1"},
                {"session_limits", limits},
                {"activated_at", iso_utc(kRigStart)},
                {"started_at", iso_utc(clock_start)},
                {"personal_best_ms", 93000}};
  };
  // The driver lifts off when the ignition goes; a periodic sync that comes
  // while the car is exited is held off.
  rig.commands.on_execute = [&](const std::string& command, const Json&) {
    if (command == "toggle_ignition") rig.store(Car{0.6, true, 3});
    if (command == "exit_car") {
      rig.store(Car{0.0, false, 3});
      // The sync is called from inside the running sequence, so the claim is held. It returns
      // false before it asks the backend, which is why the trace has the skipping line here but no
      // status call.
      EXPECT_FALSE(rig.session_sync.sync_active_session("rig-7"));
    }
  };

  rig.open_session(limits);
  rig.clock.advance(12);
  rig.tick(Car{3.5, true, 1});
  rig.run_workers();

  rig.clock.advance(8);
  rig.backend.answer_status(first_driver());
  EXPECT_TRUE(rig.session_sync.sync_active_session("rig-7"));

  // The lap number changes one tick before the lap time arrives. The line with 94.512s can come
  // only from the second tick, and its +1.512s is measured against the 93000 ms that the first
  // sync stored as 93 s.
  rig.clock.advance(94);
  rig.tick(Car{45.0, true, 2});
  rig.clock.advance(0.05);
  rig.tick(Car{45.0, true, 2, 94.512});
  rig.run_workers();

  rig.clock.set_now(clock_start + 600);
  rig.tick(Car{44.0, true, 2, 94.512});
  // The sync clears the pending kick although time is up, so the phase falls back to running. The
  // next tick finds 630 s on the clock and begins the grace again, now with 10.5 min in its line.
  rig.clock.advance(30);
  rig.backend.answer_status(first_driver());
  EXPECT_TRUE(rig.session_sync.sync_active_session("rig-7"));
  // The sync runs outside a tick, so its phase change has to be noted by hand. The following tick
  // is already back in the grace, and the step to running would be missing from the trace.
  rig.note_phase();
  rig.tick(Car{44.0, true, 2, 94.512});

  rig.clock.advance(20);
  rig.tick(Car{44.0, true, 3, 94.512});
  rig.clock.advance(0.05);
  rig.tick(Car{44.0, true, 3, 95.0});
  // The reply has to be in place before the workers run, since the kick sequence itself asks for
  // the status after it has advanced the queue.
  rig.backend.answer_status({{"has_active_session", true},
                             {"session_id", "s-2"},
                             {"session_limits", {{"session_max_minutes", 15}}}});
  rig.run_workers();

  rig.clock.advance(5);
  // The new session waits at speed 0.0, as 5 s are far below the 300 s for a missed start. Speed
  // 2.0 then starts its clock.
  rig.tick(Car{0.0, true, 1});
  rig.tick(Car{2.0, true, 1});
  rig.run_workers();

  const Trace head = {
      "phase:waiting",
      info("Driver is moving \u2014 session timer started!"),
      "phase:running",
      "backend:event:start:rig-7",
      "backend:status:rig-7",
      info("Lap 1 completed: 94.512s (+1.512s)"),
      "backend:lap:rig-7",
      info("[SESSION] Time expired (10.0 min). Waiting for lap to finish."),
      "phase:running+grace",
      "backend:status:rig-7",
      "phase:running",
      info("[SESSION] Time expired (10.5 min). Waiting for lap to finish."),
      "phase:running+grace",
      info("Lap 2 completed: 95.000s (+2.000s)"),
      info("[KICK] Lap completed \u2014 kicking driver after grace period."),
      "phase:none+kick",
      "backend:lap:rig-7",
      info("[KICK] Starting kick sequence. Toggling ignition to force coasting..."),
      "command:toggle_ignition",
      "sleep:1",
      info("[KICK] Car is stopped or off track. Safe to exit completely."),
      "command:exit_car",
      info("Skipping sync: Kick sequence in progress."),
      "sleep:3",
      info("[KICK] Car exited to Garage. Now ending session and advancing queue."),
      "backend:event:end:rig-7",
      "backend:advance:rig-7",
      "backend:status:rig-7",
      info("Ghost session recovered (or user was promoted)! Restoring active state for "
           "session: s-2"),
      info("Session is active but timer has not started driving yet."),
      "phase:waiting",
      info("Driver is moving \u2014 session timer started!"),
      "phase:running",
      "backend:event:start:rig-7",
  };
  EXPECT_THAT(rig.events(), ElementsAreArray(head));

  const DaemonFields f = rig.fields();
  EXPECT_EQ(f.session_id, "s-2");
  EXPECT_EQ(f.session_limits.dump(), R"({"session_max_minutes":15,"session_max_laps":null,)"
                                     R"("session_grace_period_finish_lap":true})");
  EXPECT_EQ(f.global_personal_best, 0.0);
  EXPECT_EQ(f.session_laps_completed, 2);  // a sync never resets the lap counters
  EXPECT_FALSE(f.kick_in_progress);
  // Call 0 is the start event, so call 1 is the first status request. Its body carries the track
  // and car names of the rig's telemetry.
  EXPECT_EQ(rig.backend.calls().at(1).body,
            (Json{{"track", "Spa-Francorchamps"}, {"car", "Mazda MX-5"}}));
}

TEST(SessionRoadWithSync, GraceOverrunKicksTwoMinutesAfterTheFirstTimeExpiredWhileSyncsSucceed) {
  SessionRig rig(true, true);
  rig.set_rig_id("rig-7");
  rig.backend.set_default_status({{"has_active_session", true},
                                  {"session_id", "s-1"},
                                  {"session_limits",
                                   {{"session_max_minutes", 1},
                                    {"session_max_laps", nullptr},
                                    {"session_grace_period_finish_lap", true}}}});
  const std::string expired_prefix = info("[SESSION] Time expired (");
  const std::string forced = warning("Driver ignored grace period for 2.0 min. Forcing kick.");
  auto logged = [&](const std::string& line) {
    const Trace events = rig.events();
    return std::count(events.begin(), events.end(), line);
  };
  auto expired_lines = [&] {
    const Trace events = rig.events();
    return std::count_if(events.begin(), events.end(),
                         [&](const std::string& e) { return e.rfind(expired_prefix, 0) == 0; });
  };

  // The sync opens the session; the driver rolls on and never crosses the line.
  EXPECT_TRUE(rig.session_sync.sync_active_session("rig-7"));
  double first_expired_at = 0;
  double kicked_at = 0;
  int syncs_in_grace = 0;
  for (int tick = 1; tick <= 20 * 60 * 4 && kicked_at == 0; ++tick) {
    rig.clock.advance(0.05);
    rig.tick(Car{40.0, true, 1});
    if (logged(forced) == 0) rig.run_workers();  // the "start" post; not the kick
    if (first_expired_at == 0 && expired_lines() == 1) first_expired_at = rig.clock.now();
    if (logged(forced) == 1) kicked_at = rig.clock.now();
    if (tick % 50 == 0 && kicked_at == 0) {
      EXPECT_TRUE(rig.session_sync.sync_active_session("rig-7"));
      if (first_expired_at != 0) ++syncs_in_grace;
    }
  }

  ASSERT_NE(first_expired_at, 0);
  ASSERT_NE(kicked_at, 0) << "the overrun never fired";
  EXPECT_NEAR(kicked_at - first_expired_at, 120.0, 0.051);
  EXPECT_GE(syncs_in_grace, 47);
  // Each sync cleared kick_pending and the next tick wrote the line again.
  EXPECT_EQ(expired_lines(), syncs_in_grace + 1);
  const auto operations = rig.backend.operations();
  EXPECT_EQ(std::count(operations.begin(), operations.end(), "event"), 1);
  EXPECT_TRUE(rig.fields().kick_in_progress);
}

}  // namespace
