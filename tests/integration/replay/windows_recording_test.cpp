// A recording made by the Windows build under Wine (scripts/test.sh hands it
// over in QUORVANT_WINDOWS_RECORDING_DIR) read and replayed by the Linux
// build: --info reads it, and quorvant-replay plays its frames into the
// memory file, where the Linux reader finds them with the recorded table
// and session info.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "child_process.h"
#include "platform/posix/mapped_file_simulator.h"
#include "recorded_values.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

TEST(WindowsRecording, IsReadAndReplayedOnLinux) {
  const char* dir = std::getenv("QUORVANT_WINDOWS_RECORDING_DIR");
  if (dir == nullptr || *dir == '\0') {
    GTEST_SKIP() << "no recording of the Windows build here (scripts/test.sh hands one over)";
  }
  const fs::path file = fs::path(dir) / "windows.qrec";
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  const std::vector<std::int32_t> values = recorded_values(file, "SessionTick");
  const std::set<std::int64_t> recorded(values.begin(), values.end());
  ASSERT_FALSE(recorded.empty());

  ChildProcess info(QUORVANT_REPLAY_BINARY, {"--info", file.string()});
  ASSERT_EQ(info.wait_for_exit(30s), 0) << info.output() << info.errors();
  EXPECT_NE(info.output().find("track        Windows Ring"), std::string::npos) << info.output();

  TempDir home;
  const fs::path memory = home.path() / "sim-memory";
  ChildProcess replay(QUORVANT_REPLAY_BINARY, {file.string(), "--speed", "2"},
                      {{"QUORVANT_SIM_MEMORY", memory.string()}});
  MappedFileSimulator simulator(memory);
  std::set<std::int64_t> seen;
  std::string track;
  while (!replay.wait_for_exit(0ms)) {
    if (simulator.startup()) {
      simulator.freeze();
      if (const auto tick = simulator.read_variable("SessionTick"))
        seen.insert(tick->get<std::int64_t>());
      if (track.empty()) {
        const auto weekend = simulator.read_session_section("WeekendInfo");
        if (weekend && weekend->is_object()) track = weekend->value("TrackDisplayName", "");
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(replay.wait_for_exit(0ms), 0) << replay.output() << replay.errors();
  EXPECT_EQ(track, "Windows Ring");
  ASSERT_FALSE(seen.empty());
  for (const std::int64_t tick : seen) EXPECT_TRUE(recorded.contains(tick)) << tick;
  // Read every 5 ms while frames come every 25 ms: nearly all are seen.
  EXPECT_GE(seen.size() * 2, recorded.size());
}

}  // namespace
