// The Windows build records and replays: quorvant-daemon.exe with --record,
// fed through the simulator's named memory as the simulator feeds it, writes
// a recording that the format's reader takes back, and quorvant-replay.exe
// plays it into that memory again, where the daemon's reader finds it.
// scripts/test.sh then hands the file to the Linux build, which replays it
// (WindowsRecording there).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "fake_environment.h"
#include "named_mapping_writer.h"
#include "platform/system_simulator.h"
#include "recorded_values.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 30s;  // a program under Wine takes a while to start
constexpr char kTrack[] = "Windows Ring";

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool daemon_records() {
  ChildProcess help(QUORVANT_DAEMON_BINARY, {"--help"});
  help.wait_for_exit(kPatience);
  return help.output().find("--record") != std::string::npos;
}

TEST(WindowsRecording, TheDaemonRecordsWhatTheSimulatorsMemoryHeldAndTheReplayPlaysIt) {
  if (!daemon_records()) GTEST_SKIP() << "this daemon has no --record";
  TempDir home;
  const fs::path folder = home.path() / "recordings";
  auto mapping = std::make_unique<NamedMappingWriter>(
      std::vector<TelemetryVariableSpec>{{"SessionTick", TelemetryValueType::integer},
                                         {"SessionTime", TelemetryValueType::float64, 1, "s"},
                                         {"Lap", TelemetryValueType::integer},
                                         {"Speed", TelemetryValueType::float32, 1, "m/s"}});
  auto& writer = mapping->writer();
  writer.publish_session_info(std::string("WeekendInfo:\n TrackDisplayName: ") + kTrack + "\n");
  writer.publish_tick();
  writer.set_connected(true);

  ChildProcess daemon(QUORVANT_DAEMON_BINARY, {"--record", utf8(folder)},
                      {{"LOCALAPPDATA", utf8(home.path() / "AppData" / "Local")},
                       {"USERPROFILE", utf8(home.path())}});
  ASSERT_TRUE(daemon.wait_for_output("Connected to iRacing Memory Block.", kPatience))
      << daemon.output() << daemon.errors();
  // Three seconds of a simulator at 60 updates a second.
  for (int tick = 1; tick <= 180; ++tick) {
    writer.set_value("SessionTick", tick);
    writer.set_value("SessionTime", tick / 60.0);
    writer.set_value("Lap", 1 + tick / 90);
    writer.set_value("Speed", 30.0 + tick % 10);
    writer.publish_tick();
    mapping->memory().signal_update();
    std::this_thread::sleep_for(16ms);
  }
  daemon.send_signal(SIGINT);
  ASSERT_EQ(daemon.wait_for_exit(kPatience), 0) << daemon.output() << daemon.errors();

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".qrec") files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u) << daemon.output();
  const std::vector<std::int32_t> ticks = recorded_values(files[0], "SessionTick");
  ASSERT_GE(ticks.size(), 20u) << "a daemon reads twenty times a second";
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i], ticks[i - 1]);
  EXPECT_LE(ticks.back(), 180);

  // For the Linux build's replay: beside the test programs.
  const fs::path handed = fs::current_path() / "round-trip";
  fs::create_directories(handed);
  fs::copy_file(files[0], handed / "windows.qrec", fs::copy_options::overwrite_existing);

  // quorvant-replay.exe refuses while the simulator's memory is there...
  {
    ChildProcess replay(QUORVANT_REPLAY_BINARY, {utf8(files[0])});
    ASSERT_EQ(replay.wait_for_exit(kPatience), 1) << replay.output() << replay.errors();
    EXPECT_NE(replay.errors().find("exists already"), std::string::npos) << replay.errors();
  }
  // ...and once it is gone plays the recording into it, as the daemon reads it.
  mapping.reset();
  FakeEnvironment env;
  auto simulator = make_simulator_factory(env)->create();
  ChildProcess replay(QUORVANT_REPLAY_BINARY, {utf8(files[0]), "--speed", "2"});
  const std::set<std::int32_t> recorded(ticks.begin(), ticks.end());
  std::set<std::int32_t> seen;
  std::string track;
  while (!replay.wait_for_exit(0ms)) {
    if (simulator->startup()) {
      simulator->freeze();
      if (const auto tick = simulator->read_variable("SessionTick")) seen.insert(tick->get<int>());
      if (track.empty()) {
        const auto weekend = simulator->read_session_section("WeekendInfo");
        if (weekend && weekend->is_object()) track = weekend->value("TrackDisplayName", "");
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(replay.wait_for_exit(0ms), 0) << replay.output() << replay.errors();
  simulator->shutdown();
  EXPECT_EQ(track, kTrack);
  ASSERT_FALSE(seen.empty());
  for (const std::int32_t tick : seen) EXPECT_TRUE(recorded.contains(tick)) << tick;
}

}  // namespace
