#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "controls/binding_table.h"
#include "core/daemon_state.h"
#include "core/logging.h"
#include "platform/clock.h"
#include "platform/input_synthesizer.h"
#include "platform/window_service.h"

namespace quorvant::controls {

// The title of the simulator's main window (exact, any window class).
inline constexpr std::string_view kSimulatorWindowTitle = "iRacing.com Simulator";

// The hold time of a chord when the caller gives none.
inline constexpr double kDefaultHoldTime = 0.1;

// The simulator window and the input sent to it, the way a person at the rig
// would: bring the window to the front, hold key chords, click until the car
// is on the track. The window is looked up afresh by every call. Calls from
// several threads are not serialised; their input interleaves.
class SimulatorWindow {
 public:
  SimulatorWindow(platform::WindowService& windows, platform::InputSynthesizer& input,
                  platform::Clock& clock, core::Logger controls_log);

  // The visible simulator window's outer rectangle, or nullopt (no window
  // service, no window, a hidden window, or a failed call). Logs nothing.
  std::optional<core::WindowRect> get_iracing_window_rect();

  // One focus attempt: Alt press, show, foreground, 0.3 s; when another
  // window is in front then, one warning and a second try. Never throws.
  void focus_iracing();

  // Key down for each key of `keys` in order, `hold_time` seconds, key up for
  // each in reverse order; every key is released, also one whose key down
  // failed. An empty chord returns at once.
  void press_keys(const KeyChord& keys, double hold_time = kDefaultHoldTime);

  // The click sweep: ten clicks up the window's centre line, then (with an
  // on-track test) up to 60 click cycles on the area of the simulator's drive
  // button, until the test answers yes. Never throws.
  void enter_car_mouse(const std::function<bool()>& is_on_track_fn = {});

 private:
  // One click at (x, y); a failed move or click is ignored.
  void click_at(int x, int y);
  bool run_click_cycles(int cx, int top, const std::function<bool()>& is_on_track_fn);

  platform::WindowService& windows_;
  platform::InputSynthesizer& input_;
  platform::Clock& clock_;
  core::Logger log_;
};

}  // namespace quorvant::controls
