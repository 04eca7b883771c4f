#pragma once

#include "platform/window_service.h"

namespace quorvant::platform {

// The window service on Windows: the desktop's own window functions.
class Win32WindowService final : public WindowService {
 public:
  bool available() const override { return true; }
  std::optional<WindowHandle> find_window(std::string_view title) override;
  bool is_visible(WindowHandle window) override;
  ScreenRect window_rect(WindowHandle window) override;
  void show(WindowHandle window) override;
  // A refused request is no failure: the caller looks at foreground().
  void set_foreground(WindowHandle window) override;
  std::optional<WindowHandle> foreground() override;
};

}  // namespace quorvant::platform
