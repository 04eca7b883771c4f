/*
 * Drives the watch with made-up time points, so no test sleeps: each stuck() call hands it a time
 * and a count, and due() is then asked whether the next look is owed.
 */
#include "local_api/stream/unread_watch.h"

#include <gtest/gtest.h>

namespace {

using quorvant::local_api::UnreadWatch;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(UnreadWatch, StuckOnceTheWindowsEndStaysForTheLimitAndAMoveStartsAgain) {
  UnreadWatch watch(seconds(60));
  const UnreadWatch::Clock::time_point start{};
  EXPECT_FALSE(watch.stuck(start, 1000));
  EXPECT_FALSE(watch.stuck(start + seconds(59), 1000));
  EXPECT_FALSE(watch.stuck(start + seconds(59) + milliseconds(500), 1001));  // read a byte
  // The move was seen at 59.5 s, so the 60 s limit ends at 119.5 s: 119 is inside it, 120 past it.
  EXPECT_FALSE(watch.stuck(start + seconds(119), 1001));
  EXPECT_TRUE(watch.stuck(start + seconds(120), 1001));
}

TEST(UnreadWatch, LooksOnceASecondOrFourTimesWithinAShortLimit) {
  const UnreadWatch::Clock::time_point start{};
  UnreadWatch minute(seconds(60));
  EXPECT_TRUE(minute.due(start));
  minute.stuck(start, 0);
  EXPECT_FALSE(minute.due(start + milliseconds(999)));
  EXPECT_TRUE(minute.due(start + seconds(1)));
  UnreadWatch brief(milliseconds(300));
  brief.stuck(start, 0);
  // A quarter of 300 ms is 75 ms; a quarter of 60 s would be 15 s, so there the one-second pace
  // wins.
  EXPECT_FALSE(brief.due(start + milliseconds(74)));
  EXPECT_TRUE(brief.due(start + milliseconds(75)));
}

}  // namespace
