#pragma once

#include "platform/input_synthesizer.h"

namespace quorvant::platform {

// Synthetic input on Windows through SendInput. Keys go as scan codes (with
// the extended flag where the key has one), since games that read the
// keyboard directly ignore virtual-key events; pointer moves are absolute
// over the whole virtual desktop.
class Win32InputSynthesizer final : public InputSynthesizer {
 public:
  void key_down(std::string_view key) override;
  void key_up(std::string_view key) override;
  void move_pointer(int x, int y) override;
  void left_click() override;
};

}  // namespace quorvant::platform
