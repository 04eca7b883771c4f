// The daemon as a Windows program: one per machine through the named mutex,
// whichever process holds it, and Ctrl+C ends it cleanly.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <string>

#include "child_process.h"
#include "platform/win32/mutex_instance_guard.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr char kStartLine[] = "INFO:Plexaro-Daemon:Starting Quorvant telemetry daemon (proxy mode)";
constexpr char kRefusal[] =
    "ERROR:Plexaro-Daemon:CRITICAL: Another Quorvant Daemon instance is already running! "
    "Exiting to prevent queue collision.";
constexpr char kShutdownLine[] = "INFO:Plexaro-Daemon:Shutting down daemon...";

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
  first.send_signal(SIGINT);
  EXPECT_EQ(first.wait_for_exit(kPatience), 0) << first.output() << first.errors();
  EXPECT_NE(first.output().find(kShutdownLine), std::string::npos) << first.output();
}

}  // namespace
