/*
 * Drives the emulated car on time the tests make up themselves, so minutes of driving need no
 * waiting. A click on the drive button puts the car on track, run() advances it tick by tick, and
 * state() shows the outcome. The time run() returns is carried into the next run() and into
 * key_down(), so that key holds and car movement share one timeline.
 */
#include "sim_emulator/car.h"

#include <gtest/gtest.h>

using namespace quorvant;
using namespace quorvant::sim_emulator;

namespace {

constexpr int kWidth = 1024;
constexpr double kStep = 1.0 / 60.0;

// Drives `car` from `from` to `to` in simulator ticks; returns the time reached.
double run(Car& car, double from, double to) {
  double now = from;
  // The last tick may pass `to` by a fraction of a step, so callers go on from the returned time.
  // With `to` one kStep ahead, exactly one tick runs.
  while (now < to) {
    now += kStep;
    car.advance(now);
  }
  return now;
}

CarSettings short_laps() {
  CarSettings settings;
  settings.lap_seconds = 6.0;
  return settings;
}

TEST(EmulatedCar, OnlyTheDriveButtonBandAtTheCentrePutsTheCarOnTrack) {
  struct Case {
    int x, y;
    bool on_track;
  };
  // The band's edges are inclusive: y 95 and 125 hit, 94 and 126 miss. Sideways, 18 pixels off the
  // centre at 512 still hits, 88 does not.
  const Case cases[] = {{512, 95, true},  {512, 125, true},  {512, 110, true},  {530, 100, true},
                        {512, 94, false}, {512, 126, false}, {512, 220, false}, {600, 110, false}};
  for (const auto& c : cases) {
    Car car(short_laps());
    car.click(c.x, c.y, kWidth);
    EXPECT_EQ(car.state().on_track, c.on_track) << c.x << "," << c.y;
  }
}

TEST(EmulatedCar, LapRisesAtTheLineAndItsTimeFollowsAfterTheDelay) {
  Car car(short_laps());
  car.click(512, 110, kWidth);
  double now = 0.0;
  // Single ticks stop the drive right at the line, before the delayed lap time can appear; the 30
  // second cap turns a car that never gets there into a failure, not a hang.
  ASSERT_EQ(car.state().lap, 1);
  while (car.state().lap == 1 && now < 30.0) now = run(car, now, now + kStep);
  ASSERT_EQ(car.state().lap, 2);
  EXPECT_EQ(car.state().last_lap_time, -1.0) << "the time shows a little after the line";
  EXPECT_LT(car.state().current_lap_time, 0.1);

  now = run(car, now, now + 0.3);
  const double first = car.state().last_lap_time;
  EXPECT_GT(first, 6.0) << "the first lap starts from a standstill";
  EXPECT_LT(first, 10.0);

  while (car.state().lap == 2) now = run(car, now, now + kStep);
  run(car, now, now + 0.3);
  const double second = car.state().last_lap_time;
  EXPECT_NEAR(second, 6.0, 0.2);
  EXPECT_NE(second, first);
  EXPECT_EQ(car.state().best_lap_time, std::min(first, second));
}

TEST(EmulatedCar, ConsecutiveFlyingLapsNeverTakeTheSameTime) {
  Car car(short_laps());
  car.click(512, 110, kWidth);
  double now = 0.0;
  double previous = -1.0;
  for (int lap = 2; lap <= 7; ++lap) {
    while (car.state().lap < lap) now = run(car, now, now + kStep);
    now = run(car, now, now + 0.3);
    EXPECT_NE(car.state().last_lap_time, previous) << "lap " << lap;
    previous = car.state().last_lap_time;
  }
}

TEST(EmulatedCar, IgnitionCutsTheEngineAndTheCarCoastsToAStopOnTrack) {
  Car car(short_laps());
  car.click(512, 110, kWidth);
  double now = run(car, 0.0, 5.0);
  ASSERT_GT(car.state().speed, 30.0);

  car.key_down("i", now);
  // A second toggle here would switch the engine back on and fail the engine_on check below.
  EXPECT_EQ(car.key_down("i", now + 0.3), "") << "a held key repeating toggles nothing";
  car.key_up("i");
  EXPECT_FALSE(car.state().engine_on);
  now = run(car, now, now + 5.0);
  EXPECT_EQ(car.state().speed, 0.0);
  EXPECT_TRUE(car.state().on_track);
}

TEST(EmulatedCar, EscapeHeldTwoSecondsTakesTheCarToTheGarageAShortPressDoesNot) {
  Car car(short_laps());
  car.click(512, 110, kWidth);
  double now = run(car, 0.0, 1.0);

  car.key_down("escape", now);
  now = run(car, now, now + 1.0);
  car.key_up("escape");
  EXPECT_TRUE(car.state().on_track);

  car.key_down("escape", now);
  now = run(car, now, now + 1.0);
  car.key_down("escape", now);  // repeating: the hold still counts from the first press
  // The first press is now 2.1 seconds old but the repeat only 1.1, so the garage is reached only
  // if the repeat did not restart the hold.
  now = run(car, now, now + 1.1);
  EXPECT_FALSE(car.state().on_track) << "held past two seconds";
  EXPECT_EQ(car.state().speed, 0.0);
  car.key_up("escape");

  car.click(512, 110, kWidth);
  EXPECT_TRUE(car.state().on_track) << "a fresh car from the garage";
  EXPECT_TRUE(car.state().engine_on);
}

TEST(EmulatedCar, ADriverWhoNeverMovesSitsOnTrackAtZeroSpeed) {
  CarSettings settings = short_laps();
  settings.never_moves = true;
  Car car(settings);
  car.click(512, 110, kWidth);
  run(car, 0.0, 10.0);
  EXPECT_TRUE(car.state().on_track);
  EXPECT_EQ(car.state().speed, 0.0);
  EXPECT_EQ(car.state().lap, 1);
}

}  // namespace
