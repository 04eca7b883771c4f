/*
 * Drives real daemon processes through start, refusal, interrupt and restart, and checks them from
 * outside by their status answer, exit code, output and the requests the backend recorded. The
 * fixture brings up the backend and the simulator first, and each test then starts the daemon with
 * the rig id it needs. Tests wait for is_connected before acting, so that later checks meet a
 * daemon already at work.
 */
#include <signal.h>

#include <thread>

#include "rig_test.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

constexpr char kRefusal[] =
    "ERROR:Plexaro-Daemon:CRITICAL: Another Quorvant Daemon instance is already running! "
    "Exiting to prevent queue collision.";

class Lifecycle : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    start_backend();
    start_sim();
  }
};

TEST_F(Lifecycle, ASecondDaemonIsRefusedAndTheFirstServesOn) {
  start_daemon("rig-e2e");
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 10s));

  // It shares home, display and simulator memory with the first daemon and differs only in its rig
  // id, so a request it sent would show up as rig-other in the backend's list.
  ChildProcess second(QUORVANT_DAEMON_BINARY, {"--api-url", api_url()},
                      {{"HOME", home_.path().string()},
                       {"DISPLAY", display_.name()},
                       {"QUORVANT_SIM_MEMORY", memory_file()},
                       {"RIG_ID", "rig-other"}});
  ASSERT_EQ(second.wait_for_exit(10s), 1) << second.output() << second.errors();
  EXPECT_NE(second.output().find(kRefusal), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find("Started local telemetry API"), std::string::npos);

  EXPECT_EQ(status()["rig_id"], "rig-e2e");
  // A wait of 0 ms only polls: nullopt means the first daemon is still running.
  EXPECT_EQ(daemon_->wait_for_exit(0ms), std::nullopt);
  const Json state = backend_state();
  for (const auto& request : state["requests"]) EXPECT_EQ(request["rig_id"], "rig-e2e");
}

TEST_F(Lifecycle, CtrlCStopsTheDaemonAtOnceAndFreesItsPort) {
  start_daemon("rig-e2e");
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 10s));

  const auto asked = Clock::now();
  daemon_->send_signal(SIGINT);
  ASSERT_EQ(daemon_->wait_for_exit(5s), 0) << daemon_->output();
  // The 5 s wait above only bounds a hang; this is the real limit on shutdown time.
  EXPECT_LT(Clock::now() - asked, 1s) << "the loop's sleep is interrupted";
  EXPECT_TRUE(daemon_->wait_for_output("INFO:Plexaro-Daemon:Shutting down daemon...", 0ms));
  EXPECT_EQ(daemon_->errors(), "");

  // The port and the instance guard are free for the next daemon at once.
  finished_logs_.push_back("----- first daemon -----\n" + daemon_->output());
  start_daemon("rig-e2e");
  EXPECT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 10s));
}

TEST_F(Lifecycle, SetupGivesTheRigItsIdLiveAndForLaterRuns) {
  start_daemon("");
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 10s));
  EXPECT_EQ(status()["rig_id"], nullptr);
  // Gives the connected daemon time to send something, so that a count of 0 means more than having
  // looked too early.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(backend_state()["request_count"], 0) << "nothing is sent without a rig id";

  // The space and the ü have to survive the JSON body, the query string and the env file, each
  // checked below.
  ASSERT_EQ(post_daemon("/setup", {{"rigId", "rig-7 Süd"}}), 200);
  EXPECT_EQ(status()["rig_id"], "rig-7 Süd");
  ASSERT_TRUE(eventually(
      [&] {
        const Json state = backend_state();
        return state["telemetry_count"].get<int>() > 0 &&
               !backend_requests(state, "/api/daemon/session/status").empty();
      },
      10s));
  const Json state = backend_state();
  EXPECT_EQ(backend_requests(state, "/api/daemon/session/status")[0]["query"]["rig_id"],
            "rig-7 Süd");
  EXPECT_EQ(home_.read(".quorvant/.env.local"), "RIG_ID=\"rig-7 Süd\"\n");
  EXPECT_TRUE(daemon_->wait_for_output("Local Rig ID Setup successful: rig-7 Süd", 0ms));

  // The next run reads it from the production env file.
  daemon_->send_signal(SIGINT);
  ASSERT_EQ(daemon_->wait_for_exit(5s), 0);
  finished_logs_.push_back("----- first daemon -----\n" + daemon_->output());
  // The empty id leaves RIG_ID unset again, while home_ is still the same directory.
  start_daemon("");
  EXPECT_EQ(status()["rig_id"], "rig-7 Süd");
}

}  // namespace
