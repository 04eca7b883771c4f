#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace quorvant::platform {

// An opaque handle to a top-level window.
using WindowHandle = std::uint64_t;

// A window's outer rectangle (frame included) in screen coordinates.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

// A failure of a window or input call of the platform.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The desktop's window functions. Every operation may throw PlatformError.
class WindowService {
 public:
  virtual ~WindowService() = default;

  // True when the desktop window functions can be used; settled once at start.
  virtual bool available() const = 0;

  // The top-level window whose title is exactly `title`, of any class.
  virtual std::optional<WindowHandle> find_window(std::string_view title) = 0;

  // Whether the window is visible.
  virtual bool is_visible(WindowHandle window) = 0;

  // The window's outer rectangle in screen coordinates.
  virtual ScreenRect window_rect(WindowHandle window) = 0;

  // Shows the window with the plain show command (SW_SHOW).
  virtual void show(WindowHandle window) = 0;

  // Asks for the window to become the foreground window.
  virtual void set_foreground(WindowHandle window) = 0;

  // The current foreground window, if any.
  virtual std::optional<WindowHandle> foreground() = 0;
};

}  // namespace quorvant::platform
