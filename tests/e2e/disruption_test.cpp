#include <signal.h>

#include "rig_test.h"

using namespace quorvant;

namespace {

using namespace std::chrono_literals;

Json minute_limits() {
  return {{"session_max_minutes", 1},
          {"session_max_laps", nullptr},
          {"session_grace_period_finish_lap", true}};
}

class Disruption : public RigTest {
 protected:
  // A driver on track with the clock running, known to the backend.
  void drive_a_session() {
    start_backend();
    add_drivers({{{"name", "Eve"}, {"session_limits", minute_limits()}}});
    start_sim({"--lap-seconds", "5"});
    start_daemon("rig-e2e");
    ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 10s));
    enter_car(minute_limits());
    ASSERT_TRUE(eventually(
        [&] { return backend_state()["active_session"]["started_at"].is_string(); }, 20s));
    ASSERT_TRUE(eventually([&] { return status()["session_timer_started"] == true; }, 5s));
  }
};

// The simulator quits in the middle of a session and comes back: the daemon
// lets go of it, then reconnects and restores the session from the backend.
TEST_F(Disruption, TheSimulatorQuitsMidSessionAndComesBack) {
  drive_a_session();
  const double started = status()["session_start_time"].get<double>();

  sim_->send_signal(SIGUSR1);
  ASSERT_TRUE(sim_->wait_for_output("Simulator quit", 5s));
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == false; }, 5s));
  {
    const Json doc = status();
    EXPECT_EQ(doc["session_active"], false);
    EXPECT_EQ(doc["telemetry"], Json::object());
    EXPECT_EQ(doc["raw_telemetry"], Json::object());
  }
  EXPECT_EQ(count_lines(*daemon_, "Disconnected from iRacing."), 1);

  sim_->send_signal(SIGUSR2);
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 5s));
  EXPECT_EQ(count_lines(*daemon_, "Connected to iRacing Memory Block."), 2);
  // Only a sync brings the session back, with the clock the backend knows.
  ASSERT_TRUE(eventually([&] { return status()["session_active"] == true; }, 10s));
  const Json doc = status();
  EXPECT_EQ(doc["session_timer_started"], true);
  EXPECT_NEAR(doc["session_start_time"].get<double>(), started, 1.0);
  EXPECT_TRUE(daemon_->wait_for_output(
      "Ghost session recovered (or user was promoted)! Restoring active state for session: "
      "session-1",
      1s));
  EXPECT_EQ(count_lines(*daemon_, "Telemetry loop error"), 0);
}

// The backend goes away and comes back: the daemon logs its failed requests,
// keeps the session running meanwhile, and talks to the backend again.
TEST_F(Disruption, TheBackendGoesDownAndComesBackUp) {
  drive_a_session();
  stop_backend();
  ASSERT_TRUE(daemon_->wait_for_output(
      "Failed to sync active session (this is normal if Next.js isn't up yet): ", 8s));
  ASSERT_TRUE(daemon_->wait_for_output("Failed to submit lap: ", 10s));
  {
    const Json doc = status();
    EXPECT_EQ(doc["session_active"], true);
    EXPECT_EQ(doc["session_timer_started"], true);
    EXPECT_EQ(doc["is_connected"], true);
  }

  start_backend(backend_port_);
  add_drivers({{{"name", "Eve"}, {"session_limits", minute_limits()}}});
  ASSERT_TRUE(eventually(
      [&] {
        const Json state = backend_state();
        return state["telemetry_count"].get<int>() > 0 && !state["laps"].empty() &&
               !backend_requests(state, "/api/daemon/session/status").empty();
      },
      15s));
  const Json state = backend_state();
  EXPECT_EQ(backend_requests(state, "/api/daemon/session/status")[0]["rig_id"], "rig-e2e");
  EXPECT_EQ(state["last_telemetry"]["status"], "online");
  EXPECT_EQ(state["last_telemetry"]["telemetry"]["is_on_track"], true);
  EXPECT_EQ(status()["session_active"], true);
  EXPECT_EQ(count_lines(*daemon_, "Telemetry loop error"), 0);
}

// The simulator dies without a word (a crash, kill -9): its memory still says
// connected, but nothing moves any more. The daemon must let go of it as when
// it quits, and connect again when it comes back.
TEST_F(Disruption, TheSimulatorCrashesMidSessionAndComesBack) {
  drive_a_session();
  sim_->send_signal(SIGKILL);
  sim_->wait_for_exit(5s);
  finished_logs_.push_back("----- sim-emulator (killed) -----\n" + sim_->output());
  sim_.reset();

  // A tick count that stands still for 10 s counts as a crash.
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == false; }, 20s))
      << "frozen SessionTick: " << status()["raw_telemetry"]["SessionTick"];
  EXPECT_EQ(status()["session_active"], false);
  EXPECT_EQ(count_lines(*daemon_, "Disconnected from iRacing."), 1);

  start_sim({"--lap-seconds", "5"});
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 5s));
  EXPECT_TRUE(eventually([&] { return status()["session_active"] == true; }, 10s));
}

}  // namespace
