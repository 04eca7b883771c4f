#pragma once

#include <string_view>

namespace quorvant::platform {

// Synthetic keyboard and mouse input. Key names are the lower-case names of
// the key bindings ("alt", "escape", "a".."z", "0".."9", "f1".."f12", "enter",
// "space", "shift", "ctrl", ";", or a Windows virtual-key code in decimal
// digits such as "186"). Every operation throws PlatformError (see
// window_service.h) when the key is unknown or the input cannot be delivered.
class InputSynthesizer {
 public:
  virtual ~InputSynthesizer() = default;

  virtual void key_down(std::string_view key) = 0;
  virtual void key_up(std::string_view key) = 0;

  // A key down followed by a key up.
  virtual void key_press(std::string_view key) {
    key_down(key);
    key_up(key);
  }

  // Moves the pointer to absolute screen coordinates in pixels.
  virtual void move_pointer(int x, int y) = 0;

  // One press and release of the left button at the pointer's position.
  virtual void left_click() = 0;
};

}  // namespace quorvant::platform
