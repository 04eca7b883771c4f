#include "rig_test.h"

using namespace quorvant;

namespace {

using namespace std::chrono_literals;

using DriverSession = RigTest;

// The start timeout counts from the backend's activation time: a driver the
// backend activated almost 300 s ago, who gets in but never drives off, is
// sent to the back of the queue within seconds, in real time.
TEST_F(DriverSession, ADriverWhoNeverMovesIsSentToTheBackOfTheQueue) {
  start_backend();
  add_drivers(
      {{{"name", "Cleo"}, {"session_limits", short_limits()}, {"activated_seconds_ago", 292}},
       {{"name", "Dan"}, {"session_limits", short_limits()}}});
  start_sim({"--never-moves"});
  start_daemon("rig-e2e");
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 10s));

  enter_car(short_limits());
  ASSERT_TRUE(sim_->wait_for_output("drive button, car on track", 15s));
  // The sync takes the activation time: the start timeout is nearly over.
  ASSERT_TRUE(eventually(
      [&] {
        const Json doc = status();
        return doc["session_active"] == true && doc["start_timeout_sec"].get<double>() < 12.0;
      },
      10s));
  EXPECT_EQ(status()["session_timer_started"], false);

  ASSERT_TRUE(eventually([&] { return !backend_state()["finished_sessions"].empty(); }, 30s));
  const Json state = backend_state();
  EXPECT_EQ(state["finished_sessions"][0]["driver"]["name"], "Cleo");
  EXPECT_EQ(state["finished_sessions"][0]["outcome"], "missed");
  EXPECT_EQ(state["finished_sessions"][0]["started_at"], nullptr);
  EXPECT_EQ(state["queue"][0]["name"], "Cleo") << "back of the queue";
  EXPECT_EQ(state["active_session"]["driver"]["name"], "Dan");
  EXPECT_TRUE(backend_requests(state, "/api/daemon/session/start").empty());
  EXPECT_TRUE(backend_requests(state, "/api/daemon/session/end").empty());

  const auto road =
      missing_in_order(daemon_->output(),
                       {"Driver failed to start moving within 5 minutes! Kicking to end of queue.",
                        "Executing hardware command: toggle_ignition",
                        "Handling Exit Car sequence (Explicit escape)...",
                        "Missed session successful. Driver sent to back of queue."});
  EXPECT_TRUE(road.empty()) << "missing or out of order: " << ::testing::PrintToString(road);
  EXPECT_TRUE(sim_->wait_for_output("escape held: car back in the garage", 1s));

  // The forced sync opens Dan's session; both kick flags are down again.
  ASSERT_TRUE(eventually(
      [&] {
        const Json doc = status();
        return doc["session_active"] == true && doc["kick_in_progress"] == false &&
               doc["missed_session_in_progress"] == false;
      },
      10s));
  EXPECT_GT(status()["start_timeout_sec"].get<double>(), 280.0);
}

}  // namespace
