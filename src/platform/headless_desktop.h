#pragma once

#include "platform/input_synthesizer.h"
#include "platform/window_service.h"

namespace quorvant::platform {

// The window service of a machine without a desktop: unavailable, and every
// window call throws PlatformError.
class HeadlessWindowService final : public WindowService {
 public:
  bool available() const override { return false; }
  std::optional<WindowHandle> find_window(std::string_view title) override;
  bool is_visible(WindowHandle window) override;
  ScreenRect window_rect(WindowHandle window) override;
  void show(WindowHandle window) override;
  void set_foreground(WindowHandle window) override;
  std::optional<WindowHandle> foreground() override;
};

// The input synthesizer of a machine without a display: every call throws
// PlatformError("no display to send input to").
class NullInputSynthesizer final : public InputSynthesizer {
 public:
  void key_down(std::string_view key) override;
  void key_up(std::string_view key) override;
  void key_press(std::string_view key) override;
  void move_pointer(int x, int y) override;
  void left_click() override;
};

}  // namespace quorvant::platform
