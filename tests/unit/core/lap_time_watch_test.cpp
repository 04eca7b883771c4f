/*
 * Plays scripted ticks through step_lap_time and checks which laps get a time and which are given
 * up. Each case is a list of lap numbers with the last lap time shown beside them; run() feeds it
 * to a fresh watch and gathers the results, so nothing carries over between cases.
 */
#include "core/lap_time_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorvant::core {
namespace {

struct Tick {
  std::int64_t lap;
  double last_lap_time;
};

struct Found {
  std::vector<std::pair<std::int64_t, double>> timed;
  std::vector<std::int64_t> given_up;
};

Found run(const std::vector<Tick>& ticks) {
  LapTimeWatch watch;
  // Empty for the first tick, which therefore can't count as a rise, whatever its lap number.
  std::optional<std::int64_t> last_seen;
  Found found;
  for (const Tick& tick : ticks) {
    const LapTimeStep step = step_lap_time(watch, tick.lap, tick.last_lap_time, last_seen);
    if (step.timed_lap) found.timed.emplace_back(*step.timed_lap, step.lap_time);
    if (step.given_up_lap) found.given_up.push_back(*step.given_up_lap);
    // Set only after the step, which compares the new lap with the one of the tick before.
    last_seen = tick.lap;
  }
  return found;
}

TEST(LapTimeWatch, TimesALapAtTheFirstNewPositiveTimeAfterItsRise) {
  const Found found = run({{1, 0}, {2, 0}, {2, 0}, {2, 81.5}, {2, 81.5}});
  ASSERT_EQ(found.timed.size(), 1u);
  EXPECT_EQ(found.timed[0], std::make_pair(std::int64_t{1}, 81.5));
  EXPECT_TRUE(found.given_up.empty());
}

TEST(LapTimeWatch, ATimeThatCameWithTheRiseIsTheOldOne) {
  // The rise and the new time in one tick: the time seen at the rise is taken
  // for the lap before's, so the lap waits for another and is given up.
  std::vector<Tick> ticks = {{1, 0}, {2, 81.5}};
  for (int i = 0; i < 21; ++i) ticks.push_back({2, 81.5});
  const Found found = run(ticks);
  EXPECT_TRUE(found.timed.empty());
  EXPECT_EQ(found.given_up, std::vector<std::int64_t>{1});
}

TEST(LapTimeWatch, GivesUpInThe21stTickAndTimesTheNextLap) {
  std::vector<Tick> ticks = {{1, 0}, {2, 0}};
  // Twenty ticks after the rise are still within the wait; the one pushed after this check is the
  // 21st and gives up lap 1.
  for (int i = 0; i < 20; ++i) ticks.push_back({2, 0});
  EXPECT_TRUE(run(ticks).given_up.empty());
  ticks.push_back({2, 0});
  ticks.push_back({3, 0});
  ticks.push_back({3, 80.25});
  const Found found = run(ticks);
  EXPECT_EQ(found.given_up, std::vector<std::int64_t>{1});
  ASSERT_EQ(found.timed.size(), 1u);
  EXPECT_EQ(found.timed[0], std::make_pair(std::int64_t{2}, 80.25));
}

TEST(LapTimeWatch, NoRiseWithoutATickBeforeAndNoneWhenTheLapFalls) {
  EXPECT_TRUE(run({{5, 0}, {5, 90.0}, {3, 91.0}, {3, 92.0}}).timed.empty());
}

}  // namespace
}  // namespace quorvant::core
