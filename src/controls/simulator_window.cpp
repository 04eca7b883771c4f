/*
 * Finds the simulator's window by its title, then measures it or brings it to the front, and plays
 * key chords through the input service. No window handle is kept between calls, so a restarted
 * simulator is found again. press_keys does not look at which window is in front, so a caller that
 * wants the simulator to get the keys calls focus_iracing first.
 */
#include "controls/simulator_window.h"

#include <fmt/format.h>

#include "controls/key_chord_input.h"

namespace quorvant::controls {

namespace {

constexpr double kFocusSettleTime = 0.3;

}  // namespace

SimulatorWindow::SimulatorWindow(platform::WindowService& windows,
                                 platform::InputSynthesizer& input, platform::Clock& clock,
                                 core::Logger controls_log)
    : windows_(windows), input_(input), clock_(clock), log_(std::move(controls_log)) {}

std::optional<core::WindowRect> SimulatorWindow::get_iracing_window_rect() {
  if (!windows_.available()) return std::nullopt;
  try {
    const auto window = windows_.find_window(kSimulatorWindowTitle);
    if (!window || !windows_.is_visible(*window)) return std::nullopt;
    const platform::ScreenRect rect = windows_.window_rect(*window);
    // The service gives edges, the result a corner and a size: edges 100, 50, 1380, 770 become x
    // 100, y 50, width 1280, height 720.
    return core::WindowRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  } catch (...) {
    return std::nullopt;
  }
}

void SimulatorWindow::focus_iracing() {
  if (!windows_.available()) return;
  try {
    const auto window = windows_.find_window(kSimulatorWindowTitle);
    if (!window) return;
    // The Alt press gets past the desktop's rule that a background process
    // may not take the foreground.
    input_.key_press("alt");
    windows_.show(*window);
    windows_.set_foreground(*window);
    // The switch gets time to take effect before the check below; asked too early, it would look
    // like a failure and cause a needless retry.
    clock_.sleep(kFocusSettleTime);
    if (windows_.foreground() == window) return;
    log_.warning("First focus attempt failed, retrying...");
    input_.key_down("alt");
    input_.key_up("alt");
    // The outcome of this second try is not checked, so a return is no promise that the simulator
    // is in front.
    windows_.set_foreground(*window);
    clock_.sleep(kFocusSettleTime);
  } catch (const std::exception& error) {
    log_.error(fmt::format("Failed to focus iRacing: {}", error.what()));
  } catch (...) {
    log_.error("Failed to focus iRacing: unknown error");
  }
}

void SimulatorWindow::press_keys(const KeyChord& keys, double hold_time) {
  if (keys.empty()) return;
  hold_chord(input_, clock_, keys, hold_time,
             [this](const std::string& key, bool key_down, const std::exception& error) {
               // A key that cannot be released now cannot be released later
               // either: only key downs are reported.
               if (key_down) log_.error(fmt::format("Keydown error {}: {}", key, error.what()));
             });
}

}  // namespace quorvant::controls
