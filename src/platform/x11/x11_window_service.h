#pragma once

#include <memory>
#include <string>

#include "platform/window_service.h"
#include "platform/x11/x11_connection.h"

namespace quorvant::platform {

// The window service on an X11 desktop, with or without a window manager.
// Top-level windows are the children of the root window and, under a
// reparenting window manager, the direct children of its frames. A window's
// rectangle is its outermost frame in root coordinates; the foreground window
// is the top-level window that holds the keyboard focus.
class X11WindowService final : public WindowService {
 public:
  // A service on `display_name` ("" means the DISPLAY variable), or nullptr
  // when no X server answers there.
  static std::unique_ptr<X11WindowService> connect(const std::string& display_name);

  explicit X11WindowService(std::unique_ptr<X11Connection> connection)
      : connection_(std::move(connection)) {}

  bool available() const override { return true; }
  std::optional<WindowHandle> find_window(std::string_view title) override;
  bool is_visible(WindowHandle window) override;
  ScreenRect window_rect(WindowHandle window) override;
  // Maps the window and raises it.
  void show(WindowHandle window) override;
  // Raises the window and gives it the keyboard focus; under a window manager
  // it also asks the manager to activate it.
  void set_foreground(WindowHandle window) override;
  std::optional<WindowHandle> foreground() override;

 private:
  std::unique_ptr<X11Connection> connection_;
};

}  // namespace quorvant::platform
