/*
 * Checks how the replay command line is read and how the info texts are formatted. The option
 * tests pass their arguments through scan(), which puts a program name in front, and compare the
 * resulting ReplayOptions or expect a usage error with a message. The last test calls the text
 * functions directly with ordinary, rounding and extreme values.
 */
#include "replay/replay_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "replay/recording_info.h"

using namespace quorvant::replay;

namespace {

ReplayOptions scan(std::vector<std::string> args) {
  // The scanner takes the whole argument list, program name first, so the cases can leave it out.
  args.insert(args.begin(), "quorvant-replay");
  return scan_replay_options(args);
}

TEST(ReplayOptions, ReadsFilesSpeedStartAndLoop) {
  const ReplayOptions options =
      scan({"a.qrec", "--speed", "4", "b.qrec", "--from", "90.5", "--loop"});
  EXPECT_EQ(options.action, ReplayAction::play);
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.qrec", "b.qrec"}));
  // Exact comparison is fine here: 4, 90.5 and 0.25 have exact binary forms.
  EXPECT_EQ(options.speed, 4.0);
  EXPECT_EQ(options.from_seconds, 90.5);
  EXPECT_FALSE(options.lap);
  EXPECT_TRUE(options.loop);

  // A speed of 0 stands for "max".
  EXPECT_EQ(scan({"a.qrec", "--speed", "max"}).speed, 0.0);
  EXPECT_EQ(scan({"a.qrec", "--speed", "0.25"}).speed, 0.25);
  EXPECT_EQ(scan({"a.qrec", "--lap", "7"}).lap, 7);
  EXPECT_EQ(scan({"a.qrec", "--lap", "7"}).lap_occurrence, 1);
  // "3@2" asks for the second time lap 3 begins; without the "@" part the occurrence is 1.
  const ReplayOptions again = scan({"a.qrec", "--lap", "3@2"});
  EXPECT_EQ(again.lap, 3);
  EXPECT_EQ(again.lap_occurrence, 2);
  EXPECT_EQ(scan({"a.qrec", "--info"}).action, ReplayAction::info);
  EXPECT_EQ(scan({"--info", "a.qrec", "b.qrec"}).files.size(), 2u);
  EXPECT_EQ(scan({"--help"}).action, ReplayAction::help);
  EXPECT_EQ(scan({"--version"}).action, ReplayAction::version);
}

TEST(ReplayOptions, RefusesWhatItCannotPlay) {
  // Apart from the first two, which name no file, the cases start with a valid file name, so the
  // refusal must come from the option. "nan" needs its own cases because it compares false with
  // any limit.
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"--speed", "2"},
      {"a.qrec", "--speed"},
      {"a.qrec", "--speed", "0.2"},
      {"a.qrec", "--speed", "17"},
      {"a.qrec", "--speed", "fast"},
      {"a.qrec", "--speed", "nan"},
      {"a.qrec", "--from", "-1"},
      {"a.qrec", "--from", "1m"},
      {"a.qrec", "--from", "1e30"},
      {"a.qrec", "--from", "1000000001"},
      {"a.qrec", "--from", "inf"},
      {"a.qrec", "--from", "nan"},
      {"a.qrec", "--lap", "1.5"},
      {"a.qrec", "--lap", "-2"},
      {"a.qrec", "--lap", "3@0"},
      {"a.qrec", "--lap", "3@"},
      {"a.qrec", "--lap", "@2"},
      {"a.qrec", "--lap", "3@2@1"},
      {"a.qrec", "--from", "5", "--lap", "2"},
      {"a.qrec", "--fast"},
  };
  for (const auto& args : wrong) {
    const ReplayOptions options = scan(args);
    EXPECT_EQ(options.action, ReplayAction::usage_error) << ::testing::PrintToString(args);
    EXPECT_FALSE(options.error.empty());
  }
}

TEST(RecordingInfoTexts, LapTimesOffsetsAndWallTimes) {
  EXPECT_EQ(lap_time_text(83.456), "1:23.456");
  // Rounding has to carry into the minutes: this must not read 0:60.000.
  EXPECT_EQ(lap_time_text(59.9999), "1:00.000");
  EXPECT_EQ(offset_text(723.54), "+12:03.5");
  // 3723 s is 3600 + 2 * 60 + 3; the hours appear here but not for 723.54 s.
  EXPECT_EQ(offset_text(3723.0), "+1:02:03.0");
  // An offset before the start is shown as zero.
  EXPECT_EQ(offset_text(-1), "+00:00.0");
  // Recorded times may be anything: shown, never overflowed.
  EXPECT_EQ(lap_time_text(3e38), "3e+38 s");
  EXPECT_EQ(lap_time_text(std::nan("")), "nan s");
  // The hours stop at 1,000,000.
  EXPECT_EQ(offset_text(1e300), "+1000000:00:00.0");
  // The half second is dropped, not rounded up.
  EXPECT_EQ(wall_time_text(1'798'858'800'500'000'000), "2027-01-02 03:00:00");
}

}  // namespace
