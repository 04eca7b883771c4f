#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quorvant::sim_emulator {

// One input event the window received.
struct WindowInput {
  enum class Kind { key_down, key_up, click };
  Kind kind;
  std::string key;  // key name as the rig's bindings write it ("escape", "i", "alt")
  int x = 0;        // click position in window coordinates
  int y = 0;
};

// The simulator's main window on an X11 display, titled like the real one so
// the rig finds it by title. It shows what the car does and reports the keys
// and clicks it receives. Throws std::runtime_error when no display opens.
class SimulatorWindow {
 public:
  SimulatorWindow(const std::string& title, int width, int height);
  ~SimulatorWindow();
  SimulatorWindow(const SimulatorWindow&) = delete;
  SimulatorWindow& operator=(const SimulatorWindow&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // Takes every event waiting on the display, without blocking.
  std::vector<WindowInput> take_input();

  // Redraws the window's text lines (the first one larger, as a headline).
  void draw(const std::vector<std::string>& lines, bool show_drive_button);

  // Maps or unmaps the window, for a simulator that quits and comes back.
  void set_shown(bool shown);

 private:
  struct Display;
  std::unique_ptr<Display> x_;
  int width_;
  int height_;
};

}  // namespace quorvant::sim_emulator
