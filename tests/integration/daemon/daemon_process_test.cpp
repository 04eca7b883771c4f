#include <signal.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr char kStartLine[] = "INFO:Plexaro-Daemon:Starting Quorvant telemetry daemon (proxy mode)";
constexpr char kRefusal[] =
    "ERROR:Plexaro-Daemon:CRITICAL: Another Quorvant Daemon instance is already running! "
    "Exiting to prevent queue collision.";

class DaemonProcess : public ::testing::Test {
 protected:
  std::map<std::string, std::string> env() const {
    return {{"HOME", home.path().string()},
            {"USERPROFILE", home.path().string()},
            {"QUORVANT_SIM_MEMORY", (home.path() / "no-simulator").string()},
            {"DISPLAY", ""}};
  }
  TempDir home;
};

TEST_F(DaemonProcess, SecondInstanceIsRefusedWhileTheFirstRunsOn) {
  ChildProcess first(QUORVANT_DAEMON_BINARY, {}, env());
  ASSERT_TRUE(first.wait_for_output(kStartLine, 10s)) << first.output() << first.errors();

  ChildProcess second(QUORVANT_DAEMON_BINARY, {}, env());
  ASSERT_EQ(second.wait_for_exit(10s), 1) << second.output();
  EXPECT_NE(second.output().find(kRefusal), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find(kStartLine), std::string::npos);
  EXPECT_EQ(second.output().find("Started local telemetry API"), std::string::npos);

  EXPECT_EQ(first.wait_for_exit(200ms), std::nullopt) << "the first daemon must run on";
  first.send_signal(SIGINT);
  EXPECT_EQ(first.wait_for_exit(10s), 0);
}

TEST_F(DaemonProcess, InterruptLogsTheShutdownLineAndExitsZero) {
  for (int signal : {SIGINT, SIGTERM}) {
    ChildProcess daemon(QUORVANT_DAEMON_BINARY, {}, env());
    ASSERT_TRUE(daemon.wait_for_output(kStartLine, 10s)) << daemon.output() << daemon.errors();
    daemon.send_signal(signal);
    EXPECT_EQ(daemon.wait_for_exit(5s), 0) << daemon.output();
    const std::string out = daemon.output();
    EXPECT_NE(out.find("INFO:Plexaro-Daemon:Shutting down daemon..."), std::string::npos) << out;
  }
}

}  // namespace
