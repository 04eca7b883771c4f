// The daemon as a Windows program: one per machine through the named mutex,
// whichever process holds it, Ctrl+C ends it cleanly, and the rig id that
// /setup stores is read back by the next daemon.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "child_process.h"
#include "metrics_format.h"
#include "platform/win32/mutex_instance_guard.h"
#include "raw_client.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

constexpr char kStartLine[] = "INFO:Plexaro-Daemon:Starting Quorvant telemetry daemon (proxy mode)";
constexpr char kRefusal[] =
    "ERROR:Plexaro-Daemon:CRITICAL: Another Quorvant Daemon instance is already running! "
    "Exiting to prevent queue collision.";
constexpr char kShutdownLine[] = "INFO:Plexaro-Daemon:Shutting down daemon...";
constexpr char kApiLine[] = "Started local telemetry API on port 3009";
constexpr unsigned short kApiPort = 3009;

// Under Wine a program takes a second or more to start.
constexpr auto kPatience = 30s;

class WindowsDaemon : public ::testing::Test {
 protected:
  // The daemon's own folders in the test's temp folder.
  std::map<std::string, std::string> env() const {
    return {{"LOCALAPPDATA", (home.path() / "AppData" / "Local").string()},
            {"USERPROFILE", home.path().string()}};
  }
  TempDir home;
};

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Stops `daemon` with Ctrl+C and checks that it left cleanly.
void interrupt(ChildProcess& daemon) {
  daemon.send_signal(SIGINT);
  EXPECT_EQ(daemon.wait_for_exit(kPatience), 0) << daemon.output() << daemon.errors();
}

TEST_F(WindowsDaemon, IsRefusedWhileAnotherProcessHoldsTheMutex) {
  MutexInstanceGuard holder;  // this test plays the daemon that runs already
  if (holder.check_single_instance() != InstanceCheck::held) {
    GTEST_SKIP() << "a daemon runs on this machine";
  }
  ChildProcess daemon(QUORVANT_DAEMON_BINARY, {}, env());
  ASSERT_EQ(daemon.wait_for_exit(kPatience), 1) << daemon.output() << daemon.errors();
  const std::string out = daemon.output();
  EXPECT_NE(out.find(kRefusal), std::string::npos) << out;
  EXPECT_EQ(out.find(kStartLine), std::string::npos) << out;
}

TEST_F(WindowsDaemon, SecondDaemonIsRefusedWhileTheFirstRunsAndCtrlCEndsTheFirst) {
  ChildProcess first(QUORVANT_DAEMON_BINARY, {}, env());
  ASSERT_TRUE(first.wait_for_output(kStartLine, kPatience)) << first.output() << first.errors();

  ChildProcess second(QUORVANT_DAEMON_BINARY, {}, env());
  ASSERT_EQ(second.wait_for_exit(kPatience), 1) << second.output() << second.errors();
  EXPECT_NE(second.output().find(kRefusal), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find(kStartLine), std::string::npos) << second.output();

  // What holds the first daemon's place is the machine-wide mutex itself.
  MutexInstanceGuard probe;
  EXPECT_EQ(probe.check_single_instance(), InstanceCheck::already_running);

  EXPECT_EQ(first.wait_for_exit(200ms), std::nullopt) << "the first daemon must run on";
  interrupt(first);
  EXPECT_NE(first.output().find(kShutdownLine), std::string::npos) << first.output();
}

// Rigs' user folders often hold letters outside ASCII, and so may rig ids.
TEST_F(WindowsDaemon, SetupStoresANonAsciiRigIdThatTheNextDaemonReadsBack) {
  const std::filesystem::path local = std::filesystem::path(L"Jos\u00E9") / L"AppData" / L"Local";
  std::map<std::string, std::string> variables = env();
  variables["LOCALAPPDATA"] = utf8(home.path() / local);
  const std::string stored_line = "RIG_ID=\"Rig \xC3\xA9 \xF0\x9F\x8F\x81\"\r\n";
  const std::string status_member = R"("rig_id": "Rig \u00e9 \ud83c\udfc1")";
  {
    ChildProcess daemon(QUORVANT_DAEMON_BINARY, {}, variables);
    ASSERT_TRUE(daemon.wait_for_output(kApiLine, kPatience)) << daemon.output() << daemon.errors();
    const RawAnswer answer = split_answer(round_trip(
        kApiPort, request_with_body("POST", "/setup", R"({"rigId": "Rig \u00e9 \ud83c\udfc1"})")));
    EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK") << answer.body;
    EXPECT_EQ(home.read(local / L"Quorvant" / L".env.local"), stored_line);
    interrupt(daemon);
  }
  ChildProcess next(QUORVANT_DAEMON_BINARY, {}, variables);
  ASSERT_TRUE(next.wait_for_output(kApiLine, kPatience)) << next.output() << next.errors();
  const RawAnswer status =
      split_answer(round_trip(kApiPort, "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_NE(status.body.find(status_member), std::string::npos) << status.body;
  interrupt(next);
}

// The Windows build serves the same metrics, sound by the same rules.
TEST_F(WindowsDaemon, ServesMetricsInThePrometheusFormat) {
  ChildProcess daemon(QUORVANT_DAEMON_BINARY, {"--app-version", "venue \"7\""}, env());
  ASSERT_TRUE(daemon.wait_for_output(kApiLine, kPatience)) << daemon.output() << daemon.errors();
  const RawAnswer answer =
      split_answer(round_trip(kApiPort, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(answer.header_names().front(), "Server");
  EXPECT_EQ(answer.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_TRUE(metrics_format_faults(answer.body).empty()) << answer.body;
  EXPECT_NE(answer.body.find(R"(app_version="venue \"7\"")"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("quorvant_simulator_connected 0"), std::string::npos);
  interrupt(daemon);
}

}  // namespace
