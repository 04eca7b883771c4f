// enter_car_mouse: the clicks that put the car on the track.

#include <fmt/format.h>

#include "controls/simulator_window.h"

namespace quorvant::controls {

namespace {

// The upward sweep over the band where the simulator may ask for a new car:
// from 220 pixels below the window's top edge up to 85, in steps of 15.
constexpr int kSweepFirstOffset = 220;
constexpr int kSweepStep = 15;
constexpr int kSweepEndOffset = 75;  // exclusive
constexpr double kSweepPause = 0.03;

// The click cycles on the area of the drive button.
constexpr int kCycleOffsets[] = {95, 105, 115, 125};
constexpr int kMaxCycles = 60;
constexpr double kCyclePause = 0.05;
constexpr double kBetweenCycles = 0.15;

// left + width / 2, rounded down also for windows left of the origin.
int centre_of(const platform::ScreenRect& rect) {
  const int width = rect.right - rect.left;
  const int half = width >= 0 ? width / 2 : -((-width + 1) / 2);
  return rect.left + half;
}

}  // namespace

void SimulatorWindow::click_at(int x, int y) {
  try {
    input_.move_pointer(x, y);
    input_.left_click();
  } catch (const std::exception&) {
    // One missed click changes nothing; the next one follows.
  }
}

bool SimulatorWindow::run_click_cycles(int cx, int top,
                                       const std::function<bool()>& is_on_track_fn) {
  for (int cycle = 0; cycle < kMaxCycles; ++cycle) {
    for (int offset : kCycleOffsets) {
      click_at(cx, top + offset);
      clock_.sleep(kCyclePause);
    }
    if (is_on_track_fn()) return true;
    clock_.sleep(kBetweenCycles);
  }
  return false;
}

void SimulatorWindow::enter_car_mouse(const std::function<bool()>& is_on_track_fn) {
  if (!windows_.available()) return;
  try {
    const auto window = windows_.find_window(kSimulatorWindowTitle);
    if (!window) return;
    // Taken once: a window that moves meanwhile is still clicked where it was.
    const platform::ScreenRect rect = windows_.window_rect(*window);
    const int cx = centre_of(rect);
    log_.info(fmt::format("Sweep up center axis at X: {}", cx));
    for (int offset = kSweepFirstOffset; offset > kSweepEndOffset; offset -= kSweepStep) {
      click_at(cx, rect.top + offset);
      clock_.sleep(kSweepPause);
    }
    if (!is_on_track_fn) return;
    log_.info("Spam-clicking Test button area until IsOnTrack...");
    if (run_click_cycles(cx, rect.top, is_on_track_fn)) log_.info("Car is on track!");
  } catch (const std::exception& error) {
    log_.error(fmt::format("Failed to simulate enter_car mouse clicks: {}", error.what()));
  } catch (...) {
    log_.error("Failed to simulate enter_car mouse clicks: unknown error");
  }
}

}  // namespace quorvant::controls
