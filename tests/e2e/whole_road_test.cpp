#include "rig_test.h"

using namespace quorvant;

namespace {

using namespace std::chrono_literals;

using DriverSession = RigTest;

// Names outside ASCII and with characters a query must encode.
constexpr char kTrack[] = "Nürburgring Grand-Prix-Strecke";
constexpr char kCar[] = "Porsche 911 GT3 R (992) & Co";

// The road of one driver's session, end to end: the overlay's "enter_car",
// the daemon's real clicks and keys on the simulator's window, the clock,
// the laps, the time limit with its finish-lap grace, the kick sequence and
// the queue moving on to the next driver at the backend.
TEST_F(DriverSession, OneDriversSessionFromEnterCarToTheNextDriverWaitingToMove) {
  start_backend();
  add_drivers({{{"name", "Ana"}, {"session_limits", short_limits()}},
               {{"name", "Ben"}, {"session_limits", short_limits()}, {"personal_best_ms", 5900}}});
  start_sim({"--lap-seconds", "6", "--track", kTrack, "--layout", "Grand Prix", "--car", kCar});
  start_daemon("rig-e2e");
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 10s));

  // The overlay puts the driver in the car with the session's limits, once a
  // sync has opened the session the backend activated, as a real overlay does.
  ASSERT_TRUE(eventually([&] { return status()["session_active"] == true; }, 10s));
  enter_car(short_limits());
  ASSERT_TRUE(sim_->wait_for_output("drive button, car on track", 15s));

  // The car moves off: the clock starts and the backend hears of it.
  ASSERT_TRUE(eventually([&] { return status()["session_timer_started"] == true; }, 10s));
  ASSERT_TRUE(
      eventually([&] { return backend_state()["active_session"]["started_at"].is_string(); }, 10s));
  {
    const Json doc = status();
    EXPECT_EQ(doc["session_active"], true);
    EXPECT_EQ(doc["session_limits"]["session_max_minutes"], 0.2);
    EXPECT_EQ(doc["telemetry"]["track_name"], kTrack);
    EXPECT_EQ(doc["telemetry"]["car_name"], kCar);
    EXPECT_EQ(doc["telemetry"]["is_on_track"], true);
    EXPECT_GT(doc["time_remaining_sec"].get<double>(), 0.0);
    EXPECT_LE(doc["time_remaining_sec"].get<double>(), 12.0);
    EXPECT_EQ(doc["iracing_window"], Json({{"x", 0}, {"y", 0}, {"width", 1024}, {"height", 640}}));
  }

  // Laps are captured when their time is published, and posted.
  ASSERT_TRUE(eventually([&] { return !backend_state()["laps"].empty(); }, 15s));
  {
    const Json lap = backend_state()["laps"][0];
    EXPECT_EQ(lap["lap_number"], 1);
    EXPECT_EQ(lap["track_name"], kTrack);
    EXPECT_EQ(lap["track_layout"], "Grand Prix");
    EXPECT_EQ(lap["car_name"], kCar);
    EXPECT_EQ(lap["is_valid"], true);
    EXPECT_GT(lap["lap_time_sec"].get<double>(), 6.0);
    EXPECT_LT(lap["lap_time_sec"].get<double>(), 10.0);
    const Json record = status()["last_lap_completed"];
    EXPECT_EQ(record["lap_number"], 1);
    EXPECT_EQ(record["is_new_best"], true);
    EXPECT_EQ(record["lap_time_sec"], lap["lap_time_sec"]);
  }

  // Time up with the grace on: the next lap ends the session, the car is
  // coasted to a stop, taken to the garage, and the queue moves on.
  ASSERT_TRUE(eventually([&] { return !backend_state()["finished_sessions"].empty(); }, 45s));
  const Json state = backend_state();
  const Json& finished = state["finished_sessions"][0];
  EXPECT_EQ(finished["driver"]["name"], "Ana");
  EXPECT_EQ(finished["outcome"], "completed");
  EXPECT_TRUE(finished["ended_at"].is_string()) << "\"end\" came before \"advance\"";
  EXPECT_GE(state["laps"].size(), 2u);
  EXPECT_EQ(state["active_session"]["driver"]["name"], "Ben");
  // The car rolls off during the click sweep, before enter_car opens the
  // session again: still one clock start, one "start".
  EXPECT_EQ(backend_requests(state, "/api/daemon/session/start").size(), 1u);
  const Json query = backend_requests(state, "/api/daemon/session/status").back()["query"];
  EXPECT_EQ(query, Json({{"rig_id", "rig-e2e"}, {"track", kTrack}, {"car", kCar}}));

  const auto daemon_road = missing_in_order(
      daemon_->output(),
      {"Entering Car from Garage...", "Sweep up center axis at X: 512",
       "Driver is moving — session timer started!", "Session start event submitted.",
       "Lap 1 completed:", "Lap successfully submitted", "[SESSION] Time expired (",
       "[KICK] Lap completed — kicking driver after grace period.",
       "[KICK] Starting kick sequence. Toggling ignition to force coasting...",
       "Executing hardware command: toggle_ignition",
       "[KICK] Car is stopped or off track. Safe to exit completely.",
       "Handling Exit Car sequence (Explicit escape)...",
       "[KICK] Car exited to Garage. Now ending session and advancing queue.",
       "Session end event submitted.", "Queue advanced — next driver session: session-2"});
  EXPECT_TRUE(daemon_road.empty())
      << "missing or out of order: " << ::testing::PrintToString(daemon_road);
  // The opening comes after the sweep, before or after the clock's start.
  const auto opening = missing_in_order(
      daemon_->output(), {"Sweep up center axis at X: 512",
                          "Session active (max 0.2 min, grace=True)", "[SESSION] Time expired ("});
  EXPECT_TRUE(opening.empty()) << "missing or out of order: " << ::testing::PrintToString(opening);

  const auto sim_road = missing_in_order(
      sim_->output(), {"drive button, car on track", "lap 1 completed", "key down i: engine off",
                       "key down escape", "escape held: car back in the garage", "key up escape"});
  EXPECT_TRUE(sim_road.empty()) << "missing or out of order: "
                                << ::testing::PrintToString(sim_road);

  // The forced sync opens Ben's session, waiting for him to move.
  ASSERT_TRUE(eventually(
      [&] {
        const Json doc = status();
        return doc["session_active"] == true && doc["kick_in_progress"] == false;
      },
      10s));
  const Json doc = status();
  EXPECT_EQ(doc["session_timer_started"], false);
  EXPECT_EQ(doc["telemetry"]["is_on_track"], false);
  EXPECT_NEAR(doc["time_remaining_sec"].get<double>(), 12.0, 1e-9);
  EXPECT_GT(doc["start_timeout_sec"].get<double>(), 280.0);
  EXPECT_TRUE(
      daemon_->wait_for_output("Session is active but timer has not started driving yet.", 5s));
}

}  // namespace
