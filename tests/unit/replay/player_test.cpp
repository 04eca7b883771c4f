// The player with the fake clock: pace and speed, the session info at its
// moments, tick counts that only rise wherever the recording breaks off,
// and where it starts (--from, --lap).

#include "replay/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/lap_time_watch.h"
#include "fake_clock.h"
#include "platform/input_file.h"
#include "replay/played_memory.h"
#include "replay/recording_timeline.h"
#include "scripted_recording.h"

using namespace quorvant;
using namespace quorvant::replay;
using namespace quorvant::testing;
using recording::MarkerKind;

namespace {

// One replay with the fake clock into watched memory.
struct PlayRig {
  // The order of the members matters: watch uses the clock and memory calls watch. Members are
  // destroyed in reverse, so memory can still take its block away while watch exists.
  FakeClock clock{5000.0};
  platform::StopSignal stop;
  WatchedMemory watch{clock};
  PlayedMemory memory{[this](std::size_t size) { return watch.make(size); }};
  // Runs after each sleep of the player (the clock has moved on).
  std::function<void(Player&)> on_sleep;

  void play(std::vector<std::unique_ptr<ScriptedFile>> files, PlayOptions options = {}) {
    std::vector<std::unique_ptr<RecordingFile>> list;
    // A vector of ScriptedFile pointers doesn't convert to one of RecordingFile pointers, but each
    // pointer does, so they are moved one by one.
    for (auto& file : files) list.push_back(std::move(file));
    play_files(std::move(list), options);
  }

  void play_files(std::vector<std::unique_ptr<RecordingFile>> list, PlayOptions options = {}) {
    RecordingTimeline timeline(std::move(list));
    Player player(timeline, memory, clock, stop, options);
    // The memory is sampled before the test's own hook runs, so a seek or stop requested by the
    // hook can't change what this sample shows.
    clock.on_sleep = [&](double) {
      watch.sample();
      if (on_sleep) on_sleep(player);
    };
    player.play();
    clock.on_sleep = nullptr;
  }

  std::vector<std::int32_t> session_ticks() const {
    std::vector<std::int32_t> ticks;
    for (const MemorySight& update : watch.updates) ticks.push_back(update.session_tick);
    return ticks;
  }
};

// An initializer list can't hold a unique_ptr that must be moved out, so the vector is filled by
// hand.
std::vector<std::unique_ptr<ScriptedFile>> one(std::unique_ptr<ScriptedFile> file) {
  std::vector<std::unique_ptr<ScriptedFile>> files;
  files.push_back(std::move(file));
  return files;
}

// Frames come at 20 Hz with ticks 3 apart, and the end is exclusive: 0 to 1.0 from tick 100 gives
// 20 frames, the last at 0.95 s with tick 157.
std::unique_ptr<ScriptedFile> second_of_frames(double from, double to, std::int32_t tick) {
  auto file = std::make_unique<ScriptedFile>();
  file->session_info(from, "WeekendInfo:\n TrackName: spa\n").frames(from, to, tick);
  return file;
}

TEST(Player, PlaysEachFrameAtItsRecordedMomentTimesTheSpeed) {
  for (const double speed : {0.25, 1.0, 4.0, 16.0}) {
    SCOPED_TRACE(speed);
    PlayRig rig;
    rig.play(one(second_of_frames(0, 1.0, 100)), {.speed = speed});
    ASSERT_EQ(rig.watch.updates.size(), 20u);
    for (std::size_t i = 0; i < rig.watch.updates.size(); ++i) {
      // Times are taken relative to the first update. Frame 1 is due after 0.05 / 0.25 = 0.2 s at
      // quarter speed and after about 3 ms at 16 times.
      EXPECT_NEAR(rig.watch.updates[i].time - rig.watch.updates[0].time, 0.05 * i / speed, 1e-6);
      // No break: the simulator's own tick counts go through.
      EXPECT_EQ(rig.watch.updates[i].tick, 100 + 3 * static_cast<int>(i));
      EXPECT_TRUE(rig.watch.updates[i].connected);
    }
  }
}

TEST(Player, AtMaximumSpeedNothingWaits) {
  PlayRig rig;
  // Speed 0 stands for no pacing at all, not for standing still.
  rig.play(one(second_of_frames(0, 10.0, 100)), {.speed = 0});
  EXPECT_EQ(rig.watch.updates.size(), 200u);
  EXPECT_EQ(rig.clock.slept(), 0.0);
}

TEST(Player, TheSessionInfoChangesAtItsRecordedMoment) {
  auto file = std::make_unique<ScriptedFile>();
  // The second info is recorded at 0.5 s ahead of the frame of that moment, so update 10 must
  // already show it. The state record in between must change nothing in the memory.
  file->session_info(0, "first")
      .frames(0, 0.5, 100)
      .state(0.5, R"({"session_active":true})")
      .session_info(0.5, "second")
      .frames(0.5, 1.0, 130);
  PlayRig rig;
  rig.play(one(std::move(file)));
  ASSERT_EQ(rig.watch.updates.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    const MemorySight& update = rig.watch.updates[i];
    EXPECT_EQ(update.session_info, i < 10 ? "first" : "second") << i;
    EXPECT_EQ(update.session_info_update, i < 10 ? 1 : 2) << i;
  }
  // Published with the first frame, once: a reader never sees an empty block.
  EXPECT_EQ(rig.watch.published, 1);
}

TEST(Player, ARecordedTickThatStandsStillIsNotPublishedAgain) {
  auto file = std::make_unique<ScriptedFile>();
  // The tick stays at 10 for three frames, of which only the first is published; the next update
  // is the one with 13.
  file->frame(0, 10).frame(0.05, 10).frame(0.1, 10).frame(0.15, 13);
  PlayRig rig;
  rig.play(one(std::move(file)));
  EXPECT_EQ(rig.session_ticks(), (std::vector<std::int32_t>{10, 13}));
}

// A stretch where the recording breaks off, and what the player must show.
struct BreakCase {
  std::string name;
  std::function<std::vector<std::unique_ptr<ScriptedFile>>()> files;
  PlayOptions options;
  // Seeks to this many seconds once this many frames are played.
  std::optional<std::pair<std::size_t, double>> seek;
  // The looping cases need this, as they would never end. Stopping at 30 of 20 frames per round
  // leaves exactly one break in the updates.
  std::size_t stop_after = 0;                   // frames; 0: play to the end
  std::vector<std::int32_t> first_after_break;  // SessionTicks right after the break
  int blocks = 1;
  int variables = 2;           // in the last block's table
  // When false, tick counts must rise even into a new block, as after a table change.
  bool counts_afresh = false;  // the fresh block counts from 1
};

constexpr std::int32_t kHighestTick = std::numeric_limits<std::int32_t>::max();

std::vector<BreakCase> break_cases() {
  std::vector<BreakCase> cases;
  cases.push_back({"loop",
                   [] { return one(second_of_frames(0, 1.0, 100)); },
                   {.loop = true},
                   std::nullopt,
                   30,
                   {100, 103},
                   1});
  // Frames 0 to 29 are played before the seek. The frame at 0.5 s is number 10, so play resumes at
  // session tick 100 + 3 * 10 = 130.
  cases.push_back({"backward seek",
                   [] { return one(second_of_frames(0, 2.0, 100)); },
                   {},
                   std::pair<std::size_t, double>{30, 0.5},
                   0,
                   {130, 133},
                   1});
  cases.push_back({"table change",
                   [] {
                     auto files = one(second_of_frames(0, 1.0, 100));
                     // The second file starts exactly where the first ends, so the changed table
                     // is the only reason for a break. Its three extra variables make 5 in all,
                     // and a different table needs a second block.
                     auto next =
                         std::make_unique<ScriptedFile>(scripted_layout(3), files[0]->time_ns(1.0));
                     next->frames(0, 1.0, 5);
                     files.push_back(std::move(next));
                     return files;
                   },
                   {},
                   std::nullopt,
                   0,
                   {5, 8},
                   2,
                   5});
  cases.push_back({"recorded disconnect",
                   [] {
                     auto file = second_of_frames(0, 1.0, 100);
                     // The simulator is away from 1.0 to 1.2 s and its ticks restart at 7. The
                     // table is the same, so the block is kept.
                     file->marker(1.0, MarkerKind::simulator_disconnected)
                         .marker(1.2, MarkerKind::simulator_reconnected)
                         .frames(1.2, 2.0, 7);
                     return one(std::move(file));
                   },
                   {},
                   std::nullopt,
                   0,
                   {7, 10},
                   1});
  cases.push_back({"a later file of the same table",
                   [] {
                     auto files = one(second_of_frames(0, 1.0, 100));
                     // The file begins an hour after the first one's start, so it can't be a
                     // continuation, but the same table lets the block stay.
                     auto next = std::make_unique<ScriptedFile>(scripted_layout(),
                                                                files[0]->time_ns(3600.0));
                     next->frames(0, 1.0, 1);
                     files.push_back(std::move(next));
                     return files;
                   },
                   {},
                   std::nullopt,
                   0,
                   {1, 4},
                   1});
  // The loop would count past the top: a fresh block counts from 1 again.
  cases.push_back({"tick counts used up",
                   [] { return one(second_of_frames(0, 1.0, kHighestTick - 3 * 19)); },
                   {.loop = true},
                   std::nullopt,
                   30,
                   {kHighestTick - 3 * 19, kHighestTick - 3 * 18},
                   2,
                   2,
                   true});
  return cases;
}

TEST(Player, WhereTheRecordingBreaksOffTheSimulatorGoesAwayAndTicksStillRise) {
  for (const BreakCase& c : break_cases()) {
    SCOPED_TRACE(c.name);
    PlayRig rig;
    // Keeps the seek to a single request; the frame count stays above the limit after it, and each
    // later sleep would seek back again.
    bool sought = false;
    rig.on_sleep = [&](Player& player) {
      if (c.seek && !sought && rig.watch.updates.size() >= c.seek->first) {
        player.request_seek(c.seek->second);
        sought = true;
      }
      if (c.stop_after > 0 && rig.watch.updates.size() >= c.stop_after) rig.stop.raise();
    };
    rig.play(c.files(), c.options);
    const auto& updates = rig.watch.updates;
    ASSERT_GE(updates.size(), 2u);
    std::size_t breaks = 0;
    for (std::size_t i = 1; i < updates.size(); ++i) {
      // Rising, or counting from 1 in a fresh block once used up.
      if (!c.counts_afresh || updates[i].block == updates[i - 1].block) {
        EXPECT_GT(updates[i].tick, updates[i - 1].tick) << "update " << i;
      } else {
        EXPECT_EQ(updates[i].tick, 1) << "update " << i;
      }
      // Session ticks are the recorded ones and rise by 3 while nothing breaks, so any other step
      // marks a break. The sum is done in 64 bits because the previous tick may be the highest
      // 32-bit value.
      if (std::int64_t{updates[i].session_tick} == std::int64_t{updates[i - 1].session_tick} + 3) {
        continue;
      }
      ++breaks;
      // Gone long enough for a daemon to see it, then back.
      EXPECT_GE(updates[i].time - updates[i - 1].time, Player::kAwaySeconds - 1e-6);
      // The gap in time alone isn't enough: a sample taken between the two updates must have found
      // the memory disconnected.
      const bool seen_gone = std::any_of(
          rig.watch.samples.begin(), rig.watch.samples.end(), [&](const MemorySight& sample) {
            return sample.time > updates[i - 1].time && sample.time <= updates[i].time &&
                   !sample.connected;
          });
      EXPECT_TRUE(seen_gone);
      // The next line reads one update beyond the break, so the replay must not have stopped right
      // at it.
      ASSERT_LT(i + 1, updates.size());
      EXPECT_EQ((std::vector<std::int32_t>{updates[i].session_tick, updates[i + 1].session_tick}),
                c.first_after_break);
    }
    // Exactly one break also proves that the stretches before and after it lost no frame.
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(rig.memory.blocks_made(), c.blocks);
    EXPECT_EQ(updates.back().variable_count, c.variables);
  }
}

TEST(Player, ARecordedDisconnectLastsAsLongAsItWasRecordedAtTheSpeed) {
  for (const double speed : {1.0, 4.0}) {
    SCOPED_TRACE(speed);
    auto file = second_of_frames(0, 1.0, 100);
    // Frames 0 to 19 end at 0.95 s and the next 20 start at 9.0 s, so update 20 is the first after
    // the gap. At 4 times the speed the 8.05 s gap shrinks to 2.0125 s.
    file->marker(1.0, MarkerKind::simulator_disconnected)
        .marker(9.0, MarkerKind::simulator_reconnected)
        .frames(9.0, 10.0, 7);
    PlayRig rig;
    rig.play(one(std::move(file)), {.speed = speed});
    ASSERT_EQ(rig.watch.updates.size(), 40u);
    // From the last frame before (at 0.95 s) to the first after (at 9 s).
    EXPECT_NEAR(rig.watch.updates[20].time - rig.watch.updates[19].time, 8.05 / speed, 1e-6);
    EXPECT_NEAR(rig.watch.updates[39].time - rig.watch.updates[0].time, 9.95 / speed, 1e-6);
  }
}

TEST(Player, AFileThatContinuesTheOneBeforeIsPlayedWithoutABreak) {
  auto files = one(second_of_frames(0, 1.0, 100));
  auto next = std::make_unique<ScriptedFile>(scripted_layout(), files[0]->time_ns(1.0));
  // Tick 160 is 100 + 3 * 20, the count the first file would have reached next, and the start time
  // follows on as well.
  next->frames(0, 1.0, 160);
  files.push_back(std::move(next));
  PlayRig rig;
  rig.play(std::move(files));
  ASSERT_EQ(rig.watch.updates.size(), 40u);
  EXPECT_EQ(rig.watch.updates[20].tick, 160);
  EXPECT_NEAR(rig.watch.updates[20].time - rig.watch.updates[19].time, 0.05, 1e-6);
  // Not one sample may show the memory disconnected at the change of files.
  for (const MemorySight& sample : rig.watch.samples) EXPECT_TRUE(sample.connected);
}

TEST(Player, StartsFromSecondsOrFromTheLapWithTheSessionInfoInForce) {
  const auto recording = [] {
    auto file = std::make_unique<ScriptedFile>();
    file->session_info(0, "first").frames(0, 1.0, 100, 1).session_info(1.0, "second");
    file->frames(1.0, 2.0, 160, 2).frames(2.0, 3.0, 220, 3);
    return one(std::move(file));
  };
  struct Start {
    PlayOptions options;
    std::int32_t first_tick;
    std::string session_info;
  };
  // 0.5 s is frame 10, tick 130. 1.52 s falls between frames, so play starts with the one at 1.55
  // s, tick 160 + 3 * 11 = 193. Lap 2 starts at the moment of the second info, which must already
  // be in force.
  for (const Start& start :
       {Start{{.from_seconds = 0.5}, 130, "first"}, Start{{.from_seconds = 1.52}, 193, "second"},
        Start{{.lap = 2}, 160, "second"}, Start{{.lap = 3}, 220, "second"}}) {
    PlayRig rig;
    rig.play(recording(), start.options);
    ASSERT_FALSE(rig.watch.updates.empty());
    EXPECT_EQ(rig.watch.updates.front().session_tick, start.first_tick);
    EXPECT_EQ(rig.watch.updates.front().session_info, start.session_info);
  }
  PlayRig rig;
  // The recording ends in lap 3, and a lap that never starts is refused instead of being played
  // from elsewhere.
  EXPECT_THROW(rig.play(recording(), {.lap = 4}), std::invalid_argument);
}

TEST(Player, StartsFromTheKthStartOfALapOverTheFiles) {
  const auto sessions = [] {
    std::vector<std::unique_ptr<ScriptedFile>> files;
    files.push_back(std::make_unique<ScriptedFile>());
    // Lap 1 starts twice in this file, at ticks 100 and 220, as when a session is reset. The
    // second file adds a third start at tick 400, so starts are counted over all the files.
    files.back()->frames(0, 1.0, 100, 1).frames(1.0, 2.0, 160, 2).frames(2.0, 3.0, 220, 1);
    files.push_back(std::make_unique<ScriptedFile>(scripted_layout(), 2'000'000'000'000));
    files.back()->frames(0, 1.0, 400, 1).frames(1.0, 2.0, 460, 2);
    return files;
  };
  for (const auto& [occurrence, first_tick] :
       std::vector<std::pair<int, std::int32_t>>{{1, 100}, {2, 220}, {3, 400}}) {
    PlayRig rig;
    rig.play(sessions(), {.lap = 1, .lap_occurrence = occurrence});
    ASSERT_FALSE(rig.watch.updates.empty());
    EXPECT_EQ(rig.watch.updates.front().session_tick, first_tick) << occurrence;
  }
  PlayRig rig;
  // Lap 2 starts once in each file, at ticks 160 and 460, so there is no third start.
  EXPECT_THROW(rig.play(sessions(), {.lap = 2, .lap_occurrence = 3}), std::invalid_argument);
}

// Five laps of 20 frames at 20 Hz, each lap's time published three frames
// after its lap change, as the simulator does; "SessionTick" is the frame.
std::string five_laps() {
  RecordingBytes file(variable_layout({"SessionTick", "Lap", "LapLastLapTime"}), {0, 0});
  for (int i = 0; i < 100; ++i) {
    const std::int32_t lap = i / 20 + 1;
    // The newest lap whose time is already out. At frame 20 lap 2 begins but timed is still 0, so
    // the time reads 0; from frame 23 on it is 1 and the time reads 61.
    const int timed = i % 20 >= 3 ? lap - 1 : lap - 2;
    // Lap n takes 60 + n seconds, so each time differs from the one before and tells which lap it
    // belongs to.
    const float time = timed > 0 ? 60.0f + static_cast<float>(timed) : 0.0f;
    // Three variables of four bytes each, at offsets 0, 4 and 8 in the order of the names above.
    std::vector<std::byte> frame(12);
    std::memcpy(frame.data(), &i, 4);
    std::memcpy(frame.data() + 4, &lap, 4);
    std::memcpy(frame.data() + 8, &time, 4);
    const std::int64_t ns = i * 50'000'000LL;
    file.frame({ns, ns}, 3 * i + 1, frame);
  }
  return file.finish();
}

// Three frames at 20 Hz last 150 ms, but evenly paced at 16 times the speed they would pass in
// about 9 ms, well inside the 50 ms between two reads. A reader could then miss that the lap
// changed before its time came out.
TEST(Player, AtAnySpeedADaemonReadingAt20HzSeesEveryLapChangeBeforeItsTime) {
  const std::string bytes = five_laps();
  for (const double speed : {1.0, 4.0, 8.0, 16.0}) {
    // The phases shift the reads against the frames, so the result can't hang on one lucky
    // alignment.
    for (const double phase : {0.0, 0.017, 0.033}) {
      PlayRig rig;
      std::vector<std::unique_ptr<RecordingFile>> files;
      files.push_back(open_recording_file(
          platform::memory_input_file(std::as_bytes(std::span(bytes.data(), bytes.size())))));
      rig.play_files(std::move(files), {.speed = speed});
      ASSERT_EQ(rig.watch.updates.size(), 100u);
      // A daemon's ticks, 50 ms apart: each reads the newest frame, the lap
      // capture's rule on what it read.
      core::LapTimeWatch watch;
      std::optional<std::int64_t> last_seen;
      std::vector<std::int64_t> timed;
      const double start = rig.watch.updates.front().time + phase;
      for (double now = start; now <= rig.watch.updates.back().time + 0.1; now += 0.05) {
        const MemorySight* newest = nullptr;
        // Updates are in order of time, so the last one that qualifies is the newest. The tiny
        // allowance makes up for rounding in the repeated addition of 0.05.
        for (const MemorySight& update : rig.watch.updates) {
          if (update.time <= now + 1e-9) newest = &update;
        }
        if (newest == nullptr) continue;
        const int i = newest->session_tick;
        // Lap and time are worked out again from the frame number, with the same formulas as in
        // five_laps(); the two must be changed together.
        const std::int64_t lap = i / 20 + 1;
        const int done = i % 20 >= 3 ? lap - 1 : lap - 2;
        const double time = done > 0 ? 60.0 + done : 0.0;
        const auto step = core::step_lap_time(watch, lap, time, last_seen);
        if (step.timed_lap) timed.push_back(*step.timed_lap);
        // Set after the step, which needs the lap of the previous read to notice a change.
        last_seen = lap;
      }
      // Laps 1 to 4 are each timed once and in order. Lap 5 has no lap after it, so its time never
      // appears.
      EXPECT_EQ(timed, (std::vector<std::int64_t>{1, 2, 3, 4}))
          << "speed " << speed << ", ticks at +" << phase << " s";
    }
  }
}

TEST(Player, AStartPastTheEndPlaysNothing) {
  // The recording lasts 3 s: one start lies just behind its end, the other far beyond it.
  for (const double from : {3.5, 1e9}) {
    PlayRig rig;
    auto file = std::make_unique<ScriptedFile>();
    file->frames(0, 3.0, 100);
    rig.play(one(std::move(file)), {.from_seconds = from});
    EXPECT_TRUE(rig.watch.updates.empty()) << from;
    // A fresh clock with the same start gives the value to compare with, so equality means that
    // the player never slept.
    EXPECT_EQ(rig.clock.monotonic_ns(), FakeClock{5000.0}.monotonic_ns()) << "it ends at once";
  }
}

TEST(Player, RecordedTimesAtTheEndsOfTheirRangeDoNotOverflow) {
  // Two files far apart at both ends of the clock's range, the second long.
  std::vector<std::unique_ptr<ScriptedFile>> files;
  files.push_back(
      std::make_unique<ScriptedFile>(scripted_layout(), std::numeric_limits<std::int64_t>::min()));
  files.back()->frame(0, 10).frame(1e9, 11);
  // The two starts lie about 1.6e19 ns apart, more than a signed 64-bit integer can hold (about
  // 9.2e18), so a plain subtraction of them would overflow.
  files.push_back(std::make_unique<ScriptedFile>(scripted_layout(), 7'000'000'000'000'000'000));
  files.back()->frame(0, 12).frame(0.5, 13);
  PlayRig rig;
  // Without pacing the huge gaps cost no time, and all four frames must still come through.
  rig.play(std::move(files), {.speed = 0});
  EXPECT_EQ(rig.watch.updates.size(), 4u);
}

TEST(Player, RefusesMemoryThatIsTakenAtTheStartAndWaitsForItAfterABreak) {
  {
    PlayRig rig;
    // At the very start a single refusal is enough to end the replay, before anything is
    // published.
    rig.watch.refuse = 1;
    EXPECT_THROW(rig.play(one(second_of_frames(0, 1.0, 100))),
                 telemetry_writer::SimulatorMemoryInUse);
    EXPECT_TRUE(rig.watch.updates.empty());
  }
  const auto table_change = [] {
    auto files = one(second_of_frames(0, 1.0, 100));
    // The extra variable forces a new block in the middle of the replay, which is where the player
    // has to wait for the memory.
    auto next = std::make_unique<ScriptedFile>(scripted_layout(1), files[0]->time_ns(1.0));
    next->frames(0, 1.0, 5);
    files.push_back(std::move(next));
    return files;
  };
  {
    // A reader lets the old block go after half a second.
    PlayRig rig;
    rig.on_sleep = [&](Player&) {
      // Set once the first block has been made, so the refusals hit only the block for the second
      // table. All 40 frames are then still played.
      if (rig.watch.updates.size() == 1) rig.watch.refuse = 5;
    };
    rig.play(table_change());
    EXPECT_EQ(rig.watch.updates.size(), 40u);
  }
  {
    PlayRig rig;
    rig.on_sleep = [&](Player&) {
      // So many refusals outlast the player's patience: it gives up with the same exception, after
      // the 20 frames of the first file.
      if (rig.watch.updates.size() == 1) rig.watch.refuse = 1'000'000;
    };
    EXPECT_THROW(rig.play(table_change()), telemetry_writer::SimulatorMemoryInUse);
    EXPECT_EQ(rig.watch.updates.size(), 20u);
  }
}

TEST(Player, StopsAtOnceWhenStopped) {
  PlayRig rig;
  rig.on_sleep = [&](Player&) {
    if (rig.watch.updates.size() == 3) rig.stop.raise();
  };
  // With the loop on, the replay would go on for ever, so only the stop can end it. It is raised
  // during a sleep after the third update, and the frame being waited for must not be published
  // any more.
  rig.play(one(second_of_frames(0, 10.0, 100)), {.loop = true});
  EXPECT_EQ(rig.watch.updates.size(), 3u);
}

}  // namespace
