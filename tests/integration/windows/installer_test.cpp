// The installer on one Windows machine (here Wine), the whole road once: a
// silent install with a rig id, the log-on entry, the installed program
// serving /status with that rig id and writing its log file, an upgrade while
// the daemon runs, --stop, and the uninstall.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "file_text.h"
#include "platform/stop_request.h"
#include "platform/win32/mutex_instance_guard.h"
#include "platform/win32/wide_text.h"
#include "raw_client.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kStartLine[] = "INFO:Plexaro-Daemon:Starting Quorvant telemetry daemon (proxy mode)";
constexpr char kShutdownLine[] = "INFO:Plexaro-Daemon:Shutting down daemon...";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunName[] = L"Quorvant Daemon";
// msiexec under Wine takes a few seconds per package.
constexpr auto kPatience = 60s;

fs::path programs_folder() {
  return fs::path(QUORVANT_DAEMON_BINARY).parent_path();
}

// The installer beside the programs ("quorvant-daemon-<version>.msi").
std::optional<fs::path> release_installer() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(programs_folder(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("quorvant-daemon-") && name.ends_with(".msi") &&
        name != "quorvant-daemon-upgrade-test.msi") {
      return entry.path();
    }
  }
  return std::nullopt;
}

fs::path system_program(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return fs::path(std::wstring(folder, length)) / name;
}

std::optional<std::wstring> run_entry() {
  wchar_t value[1024];
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunName, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

fs::path local_app_data() {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
  return fs::path(std::wstring(value, length));
}

// msiexec with `args`; its exit status.
std::optional<int> msiexec(const std::vector<std::string>& args) {
  ChildProcess installer(system_program(L"msiexec.exe"), args);
  return installer.wait_for_exit(kPatience);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The status document once the daemon answers with a rig id, or "".
std::string status_with_rig_id() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      const RawAnswer answer =
          split_answer(round_trip(3009, "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
      if (answer.body.find("\"rig_id\": \"rig-07\"") != std::string::npos) return answer.body;
    } catch (const std::exception&) {
      // not listening yet
    }
    std::this_thread::sleep_for(250ms);
  }
  return "";
}

// Neither a daemon nor a supervisor holds its guard.
bool nothing_runs() {
  MutexInstanceGuard daemon;
  MutexInstanceGuard supervisor(kSupervisorMutexName, kSupervisorStopEventName);
  return daemon.check_single_instance() == InstanceCheck::held &&
         supervisor.check_single_instance() == InstanceCheck::held;
}

bool port_in_use() {
  try {
    RawClient client(3009);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Waits until `file` holds `text` `count` times.
bool wait_for_file(const fs::path& file, const std::string& text, std::size_t count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (count_of(read_file(file), text) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(250ms);
  }
  return true;
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto msi = release_installer();
    if (!msi || !fs::exists(upgrade)) GTEST_SKIP() << "the installers are not built (wixl)";
    release = *msi;
    if (run_entry()) GTEST_SKIP() << "the daemon is installed on this machine already";
    if (fs::exists(rig_file)) GTEST_SKIP() << "a rig id is set on this machine already";
    if (fs::exists(key_file)) GTEST_SKIP() << "a venue key is set on this machine already";
    if (port_in_use()) GTEST_SKIP() << "port 3009 is in use on this machine";
    MutexInstanceGuard probe;
    if (probe.check_single_instance() != InstanceCheck::held) {
      GTEST_SKIP() << "a daemon runs on this machine";
    }
    owns_machine = true;
  }

  void TearDown() override {
    if (!owns_machine) return;
    request_daemon_stop(10s);
    if (run_entry()) {  // a failed step left it installed
      msiexec({"/x", upgrade.string(), "/qn"});
      msiexec({"/x", release.string(), "/qn"});
    }
    std::error_code ignored;
    fs::remove(rig_file, ignored);
    fs::remove(key_file, ignored);
    fs::remove_all(config / "logs", ignored);
    fs::remove_all(recordings, ignored);
  }

  const fs::path config = local_app_data() / "Quorvant";
  const fs::path rig_file = config / ".env.local";
  const fs::path key_file = config / "api-key";
  const fs::path log = config / "logs" / "quorvant-daemon.log";
  const fs::path upgrade = programs_folder() / "quorvant-daemon-upgrade-test.msi";
  const fs::path recordings = config / "test-recordings";
  fs::path release;
  bool owns_machine = false;
};

TEST_F(Installer, InstallsRunsUpgradesWhileRunningAndUninstalls) {
  ASSERT_EQ(msiexec({"/i", release.string(), "/qn", "RIG_ID=rig-07"}), 0);

  // Started at log-on: the windowed program, installed per user.
  const auto entry = run_entry();
  ASSERT_TRUE(entry.has_value());
  const fs::path program = local_app_data() / "Programs" / "Quorvant" / "quorvant-daemonw.exe";
  EXPECT_EQ(*entry, L"\"" + program.wstring() + L"\"");
  EXPECT_TRUE(fs::exists(program));
  EXPECT_TRUE(fs::exists(program.parent_path() / "quorvant-daemon.exe"));
  EXPECT_TRUE(fs::exists(program.parent_path() / "quorvant-replay.exe"));
  EXPECT_EQ(read_file(rig_file), "RIG_ID=\"rig-07\"\r\n") << "stored as /setup stores it";

  // The installer started it: it serves the rig id and writes its log file.
  EXPECT_NE(status_with_rig_id(), "") << read_file(log);
  EXPECT_TRUE(wait_for_file(log, "Started local telemetry API on port 3009")) << read_file(log);
  // The program of the log-on entry is the supervisor, and the daemon its child.
  EXPECT_TRUE(wait_for_file(log, "INFO:Quorvant-Supervisor:Supervising the daemon"))
      << read_file(log);
  EXPECT_TRUE(wait_for_file(log, "INFO:Plexaro-Daemon:Started by the supervisor (first start)"))
      << read_file(log);

  // The upgrade (no RIG_ID) stops the running daemon, replaces the programs,
  // keeps the rig id and starts the new daemon.
  ASSERT_EQ(msiexec({"/i", upgrade.string(), "/qn"}), 0);
  EXPECT_TRUE(wait_for_file(log, kStartLine, 2)) << read_file(log);
  EXPECT_EQ(count_of(read_file(log), kShutdownLine), 1u) << read_file(log);
  EXPECT_EQ(read_file(rig_file), "RIG_ID=\"rig-07\"\r\n");
  EXPECT_NE(status_with_rig_id(), "") << read_file(log);

  // --stop ends it cleanly; so it does a daemon started as the log-on entry starts it.
  {
    ChildProcess stop(program, {"--stop"});
    EXPECT_EQ(stop.wait_for_exit(kPatience), 0) << stop.output() << stop.errors();
    EXPECT_EQ(count_of(read_file(log), kShutdownLine), 2u) << read_file(log);
  }
  {
    ChildProcess daemon(program, {});
    ASSERT_TRUE(wait_for_file(log, kStartLine, 3)) << read_file(log);
    ChildProcess stop(program, {"--stop"});
    EXPECT_EQ(stop.wait_for_exit(kPatience), 0) << stop.output() << stop.errors();
    EXPECT_EQ(daemon.wait_for_exit(kPatience), 0);
    EXPECT_NE(daemon.output().find(kShutdownLine), std::string::npos) << daemon.output();
    EXPECT_TRUE(nothing_runs()) << "--stop ends the supervisor and its daemon";
  }

  // The uninstall stops both, removes what the install added and leaves the rig id.
  ChildProcess running(program, {});
  ASSERT_TRUE(wait_for_file(log, kStartLine, 4)) << read_file(log);
  ASSERT_EQ(msiexec({"/x", upgrade.string(), "/qn"}), 0);
  EXPECT_EQ(running.wait_for_exit(kPatience), 0);
  EXPECT_TRUE(nothing_runs());
  EXPECT_FALSE(run_entry().has_value());
  EXPECT_FALSE(fs::exists(program));
  EXPECT_FALSE(fs::exists(program.parent_path() / "quorvant-replay.exe"));
  EXPECT_EQ(read_file(rig_file), "RIG_ID=\"rig-07\"\r\n");
}

// RECORD_DIR turns recording on for the daemon it starts and for the log-on
// entry; an upgrade keeps it, "off" turns it off.
TEST_F(Installer, RecordDirIsKeptByAnUpgradeUntilItIsCleared) {
  const std::string dir = recordings.string();
  ASSERT_EQ(msiexec({"/i", release.string(), "/qn", "RECORD_DIR=" + dir}), 0);
  const fs::path program = local_app_data() / "Programs" / "Quorvant" / "quorvant-daemonw.exe";
  const std::wstring plain = L"\"" + program.wstring() + L"\"";
  const std::wstring recording = plain + L" --record \"" + recordings.wstring() + L"\"";
  EXPECT_EQ(run_entry(), recording);
  EXPECT_TRUE(wait_for_file(log, "Recording to " + dir)) << read_file(log);
  EXPECT_TRUE(fs::is_directory(recordings));

  ASSERT_EQ(msiexec({"/i", upgrade.string(), "/qn"}), 0);
  EXPECT_EQ(run_entry(), recording);
  EXPECT_TRUE(wait_for_file(log, "Recording to " + dir, 2)) << read_file(log);

  ASSERT_EQ(msiexec({"/x", upgrade.string(), "/qn"}), 0);
  EXPECT_FALSE(run_entry().has_value());

  ASSERT_EQ(msiexec({"/i", release.string(), "/qn", "RECORD_DIR=" + dir}), 0);
  EXPECT_EQ(run_entry(), recording);
  ASSERT_EQ(msiexec({"/i", upgrade.string(), "/qn", "RECORD_DIR=off"}), 0);
  EXPECT_EQ(run_entry(), plain);
  ASSERT_EQ(msiexec({"/x", upgrade.string(), "/qn"}), 0);
}

// API_KEY sets the venue key, an upgrade without it keeps it, "off" clears it.
TEST_F(Installer, ApiKeyIsSetKeptByAnUpgradeAndClearedByOff) {
  const std::string key = "venue-key-0123456789";
  ASSERT_EQ(msiexec({"/i", release.string(), "/qn", "API_KEY=" + key}), 0);
  EXPECT_EQ(read_file(key_file), key + "\n");
  ASSERT_EQ(msiexec({"/i", upgrade.string(), "/qn"}), 0);
  EXPECT_EQ(read_file(key_file), key + "\n");
  ASSERT_EQ(msiexec({"/x", upgrade.string(), "/qn"}), 0);
  EXPECT_EQ(read_file(key_file), key + "\n") << "like the rig id, the key outlives an uninstall";

  // A key the program refuses fails the install (1603 on Windows, 1627 under Wine) and rolls it
  // back.
  const auto refused = msiexec({"/i", release.string(), "/qn", "API_KEY=short"});
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(*refused, 0);
  EXPECT_FALSE(run_entry().has_value());
  EXPECT_EQ(read_file(key_file), key + "\n");
  ASSERT_EQ(msiexec({"/i", release.string(), "/qn"}), 0);
  ASSERT_EQ(msiexec({"/i", upgrade.string(), "/qn", "API_KEY=off"}), 0);
  EXPECT_FALSE(fs::exists(key_file));
  ASSERT_EQ(msiexec({"/x", upgrade.string(), "/qn"}), 0);
  EXPECT_EQ(read_file(log).find(key), std::string::npos) << "never logged";
}

}  // namespace
