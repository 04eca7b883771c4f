#pragma once

#include <map>
#include <mutex>
#include <string>

#include "event_trace.h"
#include "platform/window_service.h"

// A desktop with scripted windows. Calls that change something are traced:
// "show:{title}", "foreground:{title}". `foreground_sticks` false makes every
// foreground request fail to take, as on a locked-down desktop.
class FakeWindowService final : public WindowService {
 public:
  struct Window {
    std::string title;
    ScreenRect rect;
    bool visible = true;
  };

  explicit FakeWindowService(EventTrace* trace = nullptr, bool available = true)
      : trace_(trace), available_(available) {}

  // Adds a window and returns its handle.
  WindowHandle add_window(std::string title, ScreenRect rect, bool visible = true);
  void remove_window(WindowHandle window);
  void set_foreground_directly(std::optional<WindowHandle> window);

  bool foreground_sticks = true;
  // Makes every call throw PlatformError with this text when not empty.
  std::string fail_with;

  bool available() const override { return available_; }
  std::optional<WindowHandle> find_window(std::string_view title) override;
  bool is_visible(WindowHandle window) override;
  ScreenRect window_rect(WindowHandle window) override;
  void show(WindowHandle window) override;
  void set_foreground(WindowHandle window) override;
  std::optional<WindowHandle> foreground() override;

 private:
  Window& window(WindowHandle handle);
  void maybe_fail();

  std::mutex mutex_;
  EventTrace* trace_;
  bool available_;
  std::map<WindowHandle, Window> windows_;
  WindowHandle next_ = 100;
  std::optional<WindowHandle> foreground_;
};
