// The player and --info over files of the real format, written by the
// recording writer: a session with laps, decisions, a drop and a disconnect.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "memory_file_folder.h"
#include "platform/input_file.h"
#include "recording/recording_error.h"
#include "recording/recording_file_writer.h"
#include "recording/recording_reader.h"
#include "replay/player.h"
#include "replay/recording_file.h"
#include "replay/recording_info.h"
#include "scripted_recording.h"

using namespace quorvant;
using namespace quorvant::replay;
using namespace quorvant::testing;
using recording::CaptureTime;

namespace {

// Builds one recording in memory and checks what playing it and printing its info give. The
// fixture writes 120 frames through the recording writer and keeps the finished bytes. Each test
// reopens those bytes, either through play(), which runs a Player on a fake clock and returns what
// a reader saw at each update, or through a RecordingReader for the printed info. The expected
// values come from the same time_of and tick_of that scripted the frames, so a change to the
// script moves many expectations at once.
constexpr std::int64_t kStartNs = 7'000'000'000'000;
constexpr std::int64_t kStartWallNs = 1'798'858'800'000'000'000;  // 2027-01-02 03:00:00

// Both clocks move by the same offset, so a time in the script means the same instant on the
// monotonic and the wall clock.
CaptureTime at(double seconds) {
  const auto ns = static_cast<std::int64_t>(seconds * 1e9);
  return {kStartNs + ns, kStartWallNs + ns};
}

// Frame i: 20 a second, lap i / 40 + 1, the time of the lap before coming in
// its third frame as the simulator publishes it; the simulator goes away
// after frame 59 for half a second and comes back with its tick counts
// started afresh.
double time_of(int i) {
  // Frame 59 falls at 2.95 s, frame 60 at 3.5 s and the last one, frame 119, at 6.45 s.
  return i < 60 ? i * 0.05 : 3.5 + (i - 60) * 0.05;
}
std::int32_t tick_of(int i) {
  // The count climbs from 10 to 187 at frame 59, then falls back to 1 at frame 60.
  return i < 60 ? 10 + 3 * i : 1 + 3 * (i - 60);
}

// The three values lie in the order of the names SetUp gives to variable_layout. Frame 42 is on
// lap 2 but still carries 0.0; from frame 43 on timed is 1, which gives 2.0 + 0.1 * 2 = 2.2 s for
// lap 1. In the same way frame 83 brings 2.3 s for lap 2.
std::vector<std::byte> frame_bytes(int i) {
  const std::int32_t lap = i / 40 + 1;
  const std::int32_t timed = i % 40 >= 3 ? lap - 1 : lap - 2;
  const float last_lap_time = timed > 0 ? 2.0f + 0.1f * static_cast<float>(timed + 1) : 0.0f;
  std::vector<std::byte> bytes(12);
  const std::int32_t tick = tick_of(i);
  std::memcpy(bytes.data(), &tick, 4);
  std::memcpy(bytes.data() + 4, &lap, 4);
  std::memcpy(bytes.data() + 8, &last_lap_time, 4);
  return bytes;
}

class RecordedReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryFileFolder folder;
    recording::RecordingFileWriter writer(folder.create_new("session.qrec"),
                                          variable_layout({"SessionTick", "Lap", "LapLastLapTime"}),
                                          at(0));
    writer.write_session_info(at(0), 1, "WeekendInfo:\n TrackName: testtrack\n");
    writer.write_state(at(0), R"({"session_active":true,"session_timer_started":false,)"
                              R"("kick_pending":false})");
    for (int i = 0; i < 120; ++i) {
      // Frame 10 is at 0.5 s, where the info test expects "clock started".
      if (i == 10) {
        writer.write_state(at(time_of(i)), R"({"session_active":true,)"
                                           R"("session_timer_started":true,"kick_pending":false})");
      }
      // The markers go in before frame 60 is written, so the file holds them between the two runs
      // of ticks.
      if (i == 60) {
        writer.write_marker(at(3.0), recording::MarkerKind::simulator_disconnected);
        writer.write_marker(at(3.5), recording::MarkerKind::simulator_reconnected);
        writer.write_marker(at(3.5), recording::MarkerKind::frames_dropped, 5);
      }
      // Frame 100 is at 5.5 s, in the middle of lap 3; kick_pending turning true here is the "time
      // is up" decision of the info test.
      if (i == 100) {
        writer.write_session_info(at(time_of(i)), 2, "WeekendInfo:\n TrackName: othertrack\n");
        writer.write_state(at(time_of(i)), R"({"session_active":true,)"
                                           R"("session_timer_started":true,"kick_pending":true})");
      }
      writer.write_frame(at(time_of(i)), tick_of(i), frame_bytes(i));
    }
    writer.finish();
    // The folder ends with SetUp, so the fixture keeps the bytes itself.
    bytes_ = folder.bytes("session.qrec");
  }

  // The span refers to bytes_ rather than to a copy, so a change a test makes to bytes_ beforehand
  // shows in the file opened here.
  std::unique_ptr<platform::InputFile> input() const {
    return platform::memory_input_file(std::as_bytes(std::span(bytes_.data(), bytes_.size())));
  }

  // Plays the file with the fake clock; what a reader saw at each update.
  std::vector<MemorySight> play(PlayOptions options = {}) {
    FakeClock clock(100.0);
    platform::StopSignal stop;
    // Declared before memory so that it is destroyed after it: a block's destructor still reads
    // its WatchedMemory.
    WatchedMemory watch(clock);
    PlayedMemory memory([&](std::size_t size) { return watch.make(size); });
    std::vector<std::unique_ptr<RecordingFile>> files;
    files.push_back(open_recording_file(input()));
    RecordingTimeline timeline(std::move(files));
    Player player(timeline, memory, clock, stop, options);
    player.play();
    return watch.updates;
  }

  std::string bytes_;
};

TEST_F(RecordedReplay, PlaysEveryFrameAndTheDisconnectAsTheSimulatorGoingAway) {
  const std::vector<MemorySight> updates = play();
  ASSERT_EQ(updates.size(), 120u);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(updates[i].session_tick, tick_of(i)) << i;
    if (i > 0) {
      // The tick count in the memory header has to keep rising even at frame 60, where the
      // recorded SessionTick drops from 187 to 1.
      EXPECT_GT(updates[i].tick, updates[i - 1].tick) << i;
    }
    EXPECT_EQ(updates[i].session_info, i < 100 ? "WeekendInfo:\n TrackName: testtrack\n"
                                               : "WeekendInfo:\n TrackName: othertrack\n")
        << i;
  }
  EXPECT_NEAR(updates[59].time - updates[0].time, 59 * 0.05, 1e-6);
  // Away from the recorded disconnect (at 3.0 s) at least the player's while.
  EXPECT_GE(updates[60].time - updates[59].time, Player::kAwaySeconds);
  EXPECT_NEAR(updates[119].time - updates[60].time, 59 * 0.05, 1e-6);
}

TEST_F(RecordedReplay, StartsWhereTheLapBeganOrSecondsIn) {
  // Laps are 40 frames long, so lap 2 begins at frame 40 and lap 3 at frame 80.
  EXPECT_EQ(play({.lap = 2}).front().session_tick, tick_of(40));
  EXPECT_EQ(play({.lap = 3}).front().session_tick, tick_of(80));
  const std::vector<MemorySight> from = play({.from_seconds = 4.0});
  // 4.0 s is 3.5 + 10 * 0.05, which is frame 70 and leaves 120 - 70 = 50 frames to play.
  EXPECT_EQ(from.front().session_tick, tick_of(70));
  EXPECT_EQ(from.size(), 50u);
  // The session info in force there, though it was recorded before.
  EXPECT_NE(from.front().session_info.find("testtrack"), std::string::npos);
}

TEST_F(RecordedReplay, InfoPrintsTheFileTheLapsAndTheDecisions) {
  recording::RecordingReader reader(input());
  std::ostringstream out;
  print_recording_info("session.qrec", reader, out);
  const std::string text = out.str();
  // The last frame at 6.45 s gives a duration of 6.5 s, while the end time shows whole seconds.
  // Lap 3 has a dash because the file ends before a time for it comes in. The track is the one of
  // the first session info, not of the second.
  for (const std::string expected :
       {"recorded     2027-01-02 03:00:00 to 2027-01-02 03:00:06 UTC", "duration     6.5 s",
        "frames       120", "drops        5", "disconnects  1", "track        testtrack",
        "session info 2 revisions", "+00:00.0   lap 1      0:02.200",
        "+00:02.0   lap 2      0:02.300", "+00:04.5   lap 3      -",
        "+00:00.0   session opened (in force when the file began)", "+00:00.5   clock started",
        "+00:05.5   grace: time is up"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
  }
  // A member's first value that says nothing happened is not a decision.
  EXPECT_EQ(text.find("clock stopped"), std::string::npos) << text;
  EXPECT_EQ(text.find("grace over"), std::string::npos) << text;
}

TEST_F(RecordedReplay, ADamagedFileIsAnErrorNamingTheOffset) {
  // A byte in the middle of the chunks.
  bytes_[bytes_.size() / 2] = static_cast<char>(bytes_[bytes_.size() / 2] ^ 0x5a);
  try {
    play({.speed = 0});
    FAIL() << "the damage went unnoticed";
  } catch (const recording::RecordingError& error) {
    EXPECT_NE(std::string(error.what()).find("at byte "), std::string::npos) << error.what();
  }
}

TEST(RecordingInfo, ReadsTheTrackFromNoSessionInfoLargerThanTheDaemonReads) {
  // The track name stands at the top of both texts, so only their size tells them apart: 160 bytes
  // with 10 keys, 1,688,920 bytes with 100,000.
  for (const std::size_t keys : {10, 100'000}) {
    std::string text = "WeekendInfo:\n TrackName: wide\n";
    for (std::size_t i = 0; i < keys; ++i) text += " Key" + std::to_string(i) + ": value\n";
    RecordingBytes file(variable_layout({"SessionTick", "Lap"}), {});
    // Eight zero bytes are one frame of the two-variable layout.
    file.session_info({}, 1, text).frame({}, 1, std::vector<std::byte>(8));
    const std::string bytes = file.finish();
    recording::RecordingReader reader(
        platform::memory_input_file(std::as_bytes(std::span(bytes.data(), bytes.size()))));
    std::ostringstream out;
    print_recording_info("wide.qrec", reader, out);
    const std::string expected =
        keys == 10 ? "track        wide\n"
                   : fmt::format("track        unknown (a session info of {} bytes is not read)",
                                 text.size());
    EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
  }
}

}  // namespace
