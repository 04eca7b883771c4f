/*
 * Drives SimulatorWindow against a fake desktop and compares the exact trace of key, pointer and
 * sleep events as well as the exact log lines. The tests go from finding the window, through
 * focusing it and pressing chords, to the click sweep that enters the car. The sweep may be
 * followed by click cycles that run until a caller's probe reports the car on track. Since the
 * events share one trace, the order of actions and waits is checked along with their number.
 * Platform failures must end in a log line or an empty result, not in an exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "desktop_rig.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

const std::string kTitle(kSimulatorWindowTitle);

TEST(WindowRect, OnlyAVisibleSimulatorWindowHasOneAndNothingIsLogged) {
  {
    DesktopRig rig;
    rig.add_simulator({10, 20, 1001, 600});
    rig.windows.add_window("iRacing.com Simulator (2)", {0, 0, 5, 5});
    // The fake window is given as left, top, right, bottom, while the result holds left, top,
    // width, height: 1001 - 10 = 991 and 600 - 20 = 580. The second window, with its longer title,
    // must not be taken for the simulator.
    EXPECT_EQ(rig.window.get_iracing_window_rect(), (WindowRect{10, 20, 991, 580}));
  }
  {
    DesktopRig rig;
    EXPECT_EQ(rig.window.get_iracing_window_rect(), std::nullopt);
  }
  {
    DesktopRig rig;
    rig.add_simulator({10, 20, 1001, 600}, /*visible=*/false);
    EXPECT_EQ(rig.window.get_iracing_window_rect(), std::nullopt);
  }
  {
    DesktopRig rig;
    rig.add_simulator();
    // The rectangle query turns a platform failure into an empty result without logging it, unlike
    // focusing and the click sweep, which write an error line for the same failure.
    rig.windows.fail_with = "desktop gone";
    EXPECT_EQ(rig.window.get_iracing_window_rect(), std::nullopt);
    EXPECT_TRUE(rig.sink.lines().empty());
  }
  {
    EventTrace trace;
    // Built by hand instead of through DesktopRig, to pass in a service that is unavailable. A
    // matching window is added all the same, so it is the unavailability that keeps the calls
    // below from doing anything.
    FakeWindowService windows(&trace, /*available=*/false);
    windows.add_window(kTitle, {0, 0, 10, 10});
    RecordingInput input(trace);
    FakeClock clock;
    RecordingLogSink sink;
    SimulatorWindow window(windows, input, clock, Logger(sink, kControlsLogger));
    EXPECT_EQ(window.get_iracing_window_rect(), std::nullopt);
    window.focus_iracing();
    window.enter_car_mouse([] { return true; });
    EXPECT_TRUE(trace.events().empty());
    EXPECT_TRUE(sink.lines().empty());
  }
}

TEST(Focus, WithoutASimulatorWindowNothingHappens) {
  DesktopRig rig;
  rig.windows.add_window("Other", {0, 0, 10, 10});
  rig.window.focus_iracing();
  EXPECT_TRUE(rig.trace.events().empty());
  EXPECT_TRUE(rig.sink.lines().empty());
}

TEST(Focus, AWindowThatComesToTheFrontTakesOneTry) {
  DesktopRig rig;
  rig.add_simulator({0, 0, 100, 100}, /*visible=*/false);
  rig.window.focus_iracing();
  EXPECT_EQ(rig.trace.events(), focus_events());
  EXPECT_TRUE(rig.sink.lines().empty());
  // The window started hidden, so a rectangle here proves that focusing made it visible.
  EXPECT_TRUE(rig.window.get_iracing_window_rect());  // shown
}

TEST(Focus, AWindowThatStaysBehindGetsOneWarningAndOneSecondTry) {
  DesktopRig rig;
  rig.add_simulator();
  // The window refuses to stay in front, so the second try fails as well. That second failure adds
  // no further log line.
  rig.windows.foreground_sticks = false;
  rig.window.focus_iracing();
  EXPECT_EQ(rig.trace.events(), focus_events(/*retry=*/true));
  EXPECT_EQ(rig.sink.lines(),
            Events{"WARNING:Plexaro-Controls:First focus attempt failed, retrying..."});
  EXPECT_DOUBLE_EQ(rig.clock.slept(), 0.6);
}

TEST(Focus, APlatformFailureEndsTheAttemptWithOneErrorLine) {
  {
    DesktopRig rig;
    rig.add_simulator();
    rig.windows.fail_with = "no desktop";
    rig.window.focus_iracing();
    EXPECT_TRUE(rig.trace.events().empty());
    EXPECT_EQ(rig.sink.lines(),
              Events{"ERROR:Plexaro-Controls:Failed to focus iRacing: no desktop"});
  }
  {
    DesktopRig rig;
    rig.add_simulator();
    rig.input.failing_keys = {"alt"};
    rig.window.focus_iracing();
    // The failed key down is still traced, and nothing may follow it: the error ends the attempt,
    // without the retry that a window staying behind would get.
    EXPECT_EQ(rig.trace.events(), Events{"down:alt"});
    EXPECT_EQ(rig.sink.lines(),
              Events{"ERROR:Plexaro-Controls:Failed to focus iRacing: unknown key alt"});
  }
}

TEST(PressKeys, HoldsTheChordAndReleasesInReverse) {
  DesktopRig rig;
  rig.window.press_keys({"ctrl", "i"}, 0.4);
  // Without a hold time the keys are held for 0.1 seconds. The empty chord after it leaves no
  // trace at all, not even a sleep.
  rig.window.press_keys({"s"});
  rig.window.press_keys({});
  EXPECT_EQ(rig.trace.events(), (Events{"down:ctrl", "down:i", "sleep:0.4", "up:i", "up:ctrl",
                                        "down:s", "sleep:0.1", "up:s"}));
  EXPECT_TRUE(rig.sink.lines().empty());
}

TEST(PressKeys, AFailedKeyIsLoggedAndEveryKeyIsStillReleased) {
  DesktopRig rig;
  rig.input.failing_keys = {"186"};
  // Key ups fail too, yet the log below holds just the key down error: failures on release are
  // swallowed, and the remaining keys are still released.
  rig.input.fail_key_up = true;
  rig.window.press_keys({"shift", "186", "x"}, 2.5);
  EXPECT_EQ(rig.trace.events(), (Events{"down:shift", "down:186", "down:x", "sleep:2.5", "up:x",
                                        "up:186", "up:shift"}));
  EXPECT_EQ(rig.sink.lines(), Events{"ERROR:Plexaro-Controls:Keydown error 186: unknown key 186"});
}

// The centre is rounded towards minus infinity, which matters for monitors left of the primary
// one. (10 + 1001) / 2 = 505.5 gives 505, and (-1001 - 10) / 2 = -505.5 gives -506, where plain
// integer division would give -505.
TEST(ClickSweep, CentreIsRoundedDown) {
  struct Case {
    ScreenRect rect;
    int cx;
  };
  for (const auto& c : {Case{{0, 0, 1920, 1080}, 960}, Case{{10, 0, 1001, 600}, 505},
                        Case{{-1001, 0, -10, 600}, -506}, Case{{5, 0, 6, 600}, 5}}) {
    DesktopRig rig;
    rig.add_simulator(c.rect);
    // Without a probe the routine ends after the sweep; no click cycles follow.
    rig.window.enter_car_mouse();
    EXPECT_EQ(rig.sink.lines(),
              Events{"INFO:Plexaro-Controls:Sweep up center axis at X: " + std::to_string(c.cx)});
    EXPECT_EQ(rig.trace.events(), sweep_events(c.cx, c.rect.top));
  }
}

TEST(ClickSweep, StopsAtTheFirstCycleThatFindsTheCarOnTrack) {
  DesktopRig rig;
  rig.add_simulator({10, 0, 1001, 600}, /*visible=*/false);  // hidden windows are clicked too
  int tests = 0;
  // The probe is asked after a full cycle of clicks, so even a yes at the first question leaves
  // one cycle in the trace. The 0.15 second pause belongs to cycles that go on and is absent here.
  rig.window.enter_car_mouse([&] { return ++tests == 1; });
  EXPECT_EQ(rig.trace.events(), concat({sweep_events(505, 0), cycle_events(505, 0)}));
  EXPECT_EQ(rig.sink.lines(),
            (Events{"INFO:Plexaro-Controls:Sweep up center axis at X: 505",
                    "INFO:Plexaro-Controls:Spam-clicking Test button area until IsOnTrack...",
                    "INFO:Plexaro-Controls:Car is on track!"}));
}

TEST(ClickSweep, GivesUpSilentlyAfterSixtyCycles) {
  DesktopRig rig;
  rig.add_simulator({10, 40, 1001, 600});
  int tests = 0;
  rig.window.enter_car_mouse([&] {
    ++tests;
    return false;
  });
  Events expected = sweep_events(505, 40);
  for (int cycle = 0; cycle < 60; ++cycle) {
    expected = concat({expected, cycle_events(505, 40), {"sleep:0.15"}});
  }
  EXPECT_EQ(rig.trace.events(), expected);
  EXPECT_EQ(tests, 60);
  // The two lines are the start of the sweep and the start of the clicking; giving up adds none.
  EXPECT_EQ(rig.sink.lines().size(), 2u);
  // The sweep sleeps 0.3 seconds and each cycle 0.35, pause included, so the total is 0.3 + 60 *
  // 0.35 = 21.3 seconds.
  EXPECT_NEAR(rig.clock.slept(), 0.3 + 60 * 0.35, 1e-9);
}

TEST(ClickSweep, FailedClicksAreSkippedAndOtherFailuresEndTheRoutine) {
  {
    DesktopRig rig;
    rig.add_simulator();
    rig.input.fail_pointer = true;
    rig.window.enter_car_mouse();
    Events expected;
    // Ten steps, from 220 down to 85 below the top of the window; the next offset, 70, is past the
    // limit. With failing clicks, the moves and their 0.03 second waits remain.
    for (int offset = 220; offset > 75; offset -= 15) {
      expected = concat({expected, {"move:505," + std::to_string(offset), "sleep:0.03"}});
    }
    EXPECT_EQ(rig.trace.events(), expected);
    EXPECT_EQ(rig.sink.lines().size(), 1u);
  }
  {
    DesktopRig rig;
    rig.add_simulator();
    // An exception from the caller's probe is caught by the routine and logged, so it does not
    // reach the caller.
    rig.window.enter_car_mouse([]() -> bool { throw std::runtime_error("no snapshot"); });
    EXPECT_EQ(rig.trace.events(), concat({sweep_events(505, 0), cycle_events(505, 0)}));
    EXPECT_EQ(rig.sink.lines().back(),
              "ERROR:Plexaro-Controls:Failed to simulate enter_car mouse clicks: no snapshot");
  }
  {
    DesktopRig rig;
    rig.add_simulator();
    rig.windows.fail_with = "rect refused";
    rig.window.enter_car_mouse([] { return true; });
    EXPECT_TRUE(rig.trace.events().empty());
    EXPECT_EQ(
        rig.sink.lines(),
        Events{"ERROR:Plexaro-Controls:Failed to simulate enter_car mouse clicks: rect refused"});
  }
}

TEST(ClickSweep, WithoutASimulatorWindowNothingHappens) {
  DesktopRig rig;
  rig.window.enter_car_mouse([] { return true; });
  EXPECT_TRUE(rig.trace.events().empty());
  EXPECT_TRUE(rig.sink.lines().empty());
}

}  // namespace
