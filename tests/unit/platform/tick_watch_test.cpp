#include "platform/tick_watch.h"

#include <gtest/gtest.h>

using namespace quorvant;
using namespace quorvant::platform;

namespace {

using namespace std::chrono_literals;

TEST(TickWatch, MemoryWhoseTickStandsStillGoesStaleUntilItMovesAgain) {
  std::chrono::steady_clock::time_point now{};
  TickWatch watch(3s, [&] { return now; });

  EXPECT_TRUE(watch.alive(10));  // the first count is trusted
  now += 1s;
  EXPECT_TRUE(watch.alive(70));
  now += 3s;
  EXPECT_TRUE(watch.alive(70));  // exactly the limit
  now += 1ms;
  EXPECT_FALSE(watch.alive(70));
  now += 10s;
  EXPECT_FALSE(watch.alive(70)) << "a stale count is not trusted again";
  EXPECT_TRUE(watch.alive(1)) << "a restarted simulator counts from anew";
}

// A simulator that loads a track or saves a replay stops its tick count for
// a few seconds; only a longer stop counts as a crash.
TEST(TickWatch, AHitchOfSomeSecondsIsNotACrash) {
  std::chrono::steady_clock::time_point now{};
  TickWatch watch(TickWatch::kStaleAfter, [&] { return now; });
  EXPECT_TRUE(watch.alive(5));
  now += 9s;
  EXPECT_TRUE(watch.alive(5));
  now += 1s;
  EXPECT_TRUE(watch.alive(5));
  now += 1ms;
  EXPECT_FALSE(watch.alive(5));
}

}  // namespace
