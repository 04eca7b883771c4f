// The timeline --info prints, from files of the real format: lap times as
// the daemon's lap capture takes them, laps that begin again, the state a
// file begins with, decisions made while the simulator was away, and a
// finish-lap grace that began and ended in one tick.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "recording/lap_timeline.h"
#include "recording/recording_reader.h"
#include "recording_bytes.h"

using namespace quorvant;
using namespace quorvant::recording;
using namespace quorvant::testing;

namespace {

// A whole number of seconds, so the division that makes a session start time of it further down
// loses nothing.
constexpr std::int64_t kWall = 1'798'858'800'000'000'000;

// Frame 0 is at monotonic zero and frames are 50 ms apart, so frame 20 is at 1 s. The LL suffix
// keeps the product in 64 bits; in 32 bits it would overflow from frame 43 on.
CaptureTime at(int frame) {
  const std::int64_t ns = frame * 50'000'000LL;
  return {ns, kWall + ns};
}

// Three 4-byte values in the order of the names given to variable_layout: SessionTick at 0, left
// zero here, Lap at 4 and LapLastLapTime at 8. A change to that list must be matched here.
std::vector<std::byte> frame_of(std::int32_t lap, float last_lap_time) {
  std::vector<std::byte> bytes(12);
  std::memcpy(bytes.data() + 4, &lap, 4);
  std::memcpy(bytes.data() + 8, &last_lap_time, 4);
  return bytes;
}

struct Tick {
  std::int32_t lap;
  float last_lap_time;
};

// One frame per tick, `per_chunk` frames a chunk.
std::string file_of(const std::vector<Tick>& ticks, std::size_t per_chunk = 1000) {
  RecordingBytes file(variable_layout({"SessionTick", "Lap", "LapLastLapTime"}), at(0));
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    // A chunk is closed before the frame that would overfill it; with 3 a chunk that is before
    // frames 3, 6 and so on. The test for 0 avoids closing a chunk that has no frame yet.
    if (i > 0 && i % per_chunk == 0) file.close_chunk();
    file.frame(at(static_cast<int>(i)), static_cast<std::int32_t>(i + 1),
               frame_of(ticks[i].lap, ticks[i].last_lap_time));
  }
  return file.finish();
}

// The reader is gone when this returns, so the timeline has to hold its own data.
RecordedTimeline timeline_of(const std::string& bytes) {
  RecordingReader reader(platform::memory_input_file(std::as_bytes(std::span(bytes))));
  return read_timeline(reader);
}

struct LapCase {
  const char* name;
  std::vector<Tick> ticks;
  std::size_t per_chunk;
  std::vector<std::optional<double>> times;  // one per lap entry
};

TEST(RecordedTimeline, TimesEveryLapAsTheDaemonsLapCaptureDoes) {
  // A lap's time is the first change of LapLastLapTime after the lap number rises. In the first
  // case Lap rises at frame 2 and 81.5 appears at frame 5, so it belongs to lap 1; 79.25 at frame
  // 7 belongs to lap 2, and lap 3 has no end. In the second case 81.5 comes in the same frame as
  // the rise, so lap 1 stays without a time.
  const std::vector<LapCase> cases = {
      {"the time comes frames after the rise",
       {{1, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 81.5f}, {3, 81.5f}, {3, 79.25f}},
       1000,
       {81.5, 79.25, std::nullopt}},
      {"the time comes with the rise: the daemon takes it for the lap before's",
       {{1, 0}, {2, 81.5f}, {2, 81.5f}, {3, 81.5f}, {3, 80.0f}},
       1000,
       {std::nullopt, 80.0, std::nullopt}},
      {"one frame a chunk: the rise and the time in other chunks",
       {{1, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 77.0f}, {2, 77.0f}, {2, 77.0f}},
       1,
       {77.0, std::nullopt}},
      {"no time within 20 ticks: given up, as the daemon does",
       [] {
         // Lap 2 begins at frame 1 and the time appears at frame 23, 22 ticks later and so beyond
         // the wait of 20. With four frames a chunk, the wait also spans several chunks.
         std::vector<Tick> ticks = {{1, 0}, {2, 0}};
         for (int i = 0; i < 21; ++i) ticks.push_back({2, 0});
         ticks.push_back({2, 75.0f});
         return ticks;
       }(),
       4,
       {std::nullopt, std::nullopt}},
  };
  for (const LapCase& c : cases) {
    const RecordedTimeline timeline = timeline_of(file_of(c.ticks, c.per_chunk));
    // This stops the test on a wrong count, as the loop below would otherwise index past a shorter
    // list.
    ASSERT_EQ(timeline.laps().size(), c.times.size()) << c.name;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      EXPECT_EQ(timeline.laps()[i].time_sec, c.times[i]) << c.name << ", lap entry " << i;
    }
  }
}

TEST(RecordedTimeline, ALapNumberThatBeginsAgainIsCountedAndFound) {
  // Two sessions, each from lap 1; few frames a chunk, so that chunks are passed over.
  std::vector<Tick> ticks;
  for (int session = 0; session < 2; ++session) {
    for (int lap = 1; lap <= 2; ++lap) {
      // Ten frames a lap put the lap starts at frames 0, 10, 20 and 30. The 70.0 shows from the
      // fourth frame of lap 2, and falls back to 0 when the second session begins.
      for (int i = 0; i < 10; ++i) ticks.push_back({lap, i >= 3 && lap == 2 ? 70.0f : 0.0f});
    }
  }
  const std::string bytes = file_of(ticks, 3);
  const RecordedTimeline timeline = timeline_of(bytes);
  std::vector<std::pair<int, int>> laps;
  // The occurrence tells equal lap numbers apart: the second session's lap 1 is {1, 2}.
  for (const RecordedLap& lap : timeline.laps()) laps.emplace_back(lap.lap, lap.occurrence);
  EXPECT_EQ(laps, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
  EXPECT_EQ(timeline.laps()[0].time_sec, 70.0);
  EXPECT_EQ(timeline.laps()[2].time_sec, 70.0);

  RecordingReader reader(platform::memory_input_file(std::as_bytes(std::span(bytes))));
  // Both starts of a lap number are returned, in file order: 0 s and 1 s for lap 1.
  EXPECT_EQ(reader.lap_starts(1),
            (std::vector<std::int64_t>{at(0).monotonic_ns, at(20).monotonic_ns}));
  EXPECT_EQ(reader.lap_starts(2),
            (std::vector<std::int64_t>{at(10).monotonic_ns, at(30).monotonic_ns}));
}

// A recorded decision with its times turned back into frame numbers, so that expectations can be
// written as frames.
struct Decision {
  int frame;
  std::string member;
  std::string value;
  bool carried_over;
  std::optional<int> away_since;
};

std::vector<Decision> decisions_of(const RecordedTimeline& timeline) {
  std::vector<Decision> out;
  for (const RecordedDecision& d : timeline.decisions()) {
    std::optional<int> away;
    // Undoes at(): 150,000,000 ns is frame 3. This works because the monotonic time of frame 0 is
    // zero.
    if (d.away_since) away = static_cast<int>(d.away_since->monotonic_ns / 50'000'000);
    out.push_back({static_cast<int>(d.time.monotonic_ns / 50'000'000), d.member, d.value,
                   d.carried_over, away});
  }
  return out;
}

// Comparing vectors of Decision finds this operator through the type's own namespace, so it has to
// stay next to the type.
bool operator==(const Decision& a, const Decision& b) {
  return a.frame == b.frame && a.member == b.member && a.value == b.value &&
         a.carried_over == b.carried_over && a.away_since == b.away_since;
}

// GoogleTest finds this function by its name and argument type and uses it to print a Decision
// when a comparison fails.
void PrintTo(const Decision& d, std::ostream* out) {
  *out << d.frame << " " << d.member << "=" << d.value << (d.carried_over ? " carried" : "")
       << (d.away_since ? " away since " + std::to_string(*d.away_since) : "");
}

TEST(RecordedTimeline, DatesDecisionsByTheFrameThatShowsThemAndMarksWhatWasCarriedOver) {
  RecordingBytes file(variable_layout({"SessionTick", "Lap", "LapLastLapTime"}), at(0));
  // Lap and lap time never change here, so differences between states are the only source of
  // decisions.
  const auto frame = [&](int i) { file.frame(at(i), i + 1, frame_of(1, 0)); };
  frame(0);
  // The first state has nothing before it to differ from, so all three members are reported as
  // carried over, even the false one.
  file.state(at(0), R"({"session_active":true,"session_timer_started":true,"kick_pending":false})");
  frame(1);
  file.close_chunk();
  // The chunk's first state repeats the one in force: no decision.
  file.state(at(2), R"({"session_active":true,"session_timer_started":true,"kick_pending":false})");
  frame(2);
  file.marker(at(3), 1);  // away from frame 3 to 40, closed meanwhile
  file.marker(at(40), 2);
  frame(40);
  // Two members differ from the state before the gap, and both are dated to frame 40 with the
  // absence from frame 3. kick_pending is unchanged and gives no entry.
  file.state(at(40), R"({"session_active":false,"session_timer_started":false,)"
                     R"("kick_pending":false})");
  frame(41);
  // Frame 41 follows a frame seen after the return, so this change carries no absence.
  file.state(at(41), R"({"session_active":true,"session_timer_started":false,)"
                     R"("kick_pending":false})");
  const RecordedTimeline timeline = timeline_of(file.finish());
  EXPECT_EQ(decisions_of(timeline),
            (std::vector<Decision>{{0, "session_active", "true", true, std::nullopt},
                                   {0, "session_timer_started", "true", true, std::nullopt},
                                   {0, "kick_pending", "false", true, std::nullopt},
                                   {40, "session_active", "false", false, 3},
                                   {40, "session_timer_started", "false", false, 3},
                                   {41, "session_active", "true", false, std::nullopt}}));
}

TEST(RecordedTimeline, AGraceThatBeganAndEndedInOneTickIsShown) {
  // kick_pending is written as false in each state, so a true one in the result can only come from
  // the timeline working out the grace from the start time and the limits.
  const auto state = [](bool active, bool kick, bool grace_on) {
    return std::string(R"({"session_active":)") + (active ? "true" : "false") +
           R"(,"session_timer_started":true,"session_start_time":)" +
           std::to_string(kWall / 1'000'000'000) +
           R"(,"session_limits":{"session_max_minutes":1,)" +
           R"("session_grace_period_finish_lap":)" + (grace_on ? "true" : "false") +
           R"(},"kick_pending":false,"kick_in_progress":)" + (kick ? "true" : "false") + "}";
  };
  for (const bool grace_on : {true, false}) {
    RecordingBytes file(variable_layout({"SessionTick", "Lap", "LapLastLapTime"}), at(0));
    file.frame(at(0), 1, frame_of(1, 0)).state(at(0), state(true, false, grace_on));
    // 61 s on: the time is up, and the driver stopped in the same tick.
    file.frame(at(1220), 2, frame_of(1, 0)).state(at(1220), state(false, true, grace_on));
    std::vector<std::string> seen;
    for (const Decision& d : decisions_of(timeline_of(file.finish()))) {
      // Keeps the decisions of the closing tick and drops those carried over at frame 0.
      if (d.frame == 1220) seen.push_back(d.member + "=" + d.value);
    }
    const std::vector<std::string> closed = {"session_active=false", "kick_in_progress=true"};
    // With the grace on, the pending kick must appear and vanish ahead of the closing decisions;
    // with it off, the closing ones stand alone.
    std::vector<std::string> expected = {"kick_pending=true", "kick_pending=false"};
    expected.insert(expected.end(), closed.begin(), closed.end());
    EXPECT_EQ(seen, grace_on ? expected : closed) << "grace " << grace_on;
  }
}

}  // namespace
