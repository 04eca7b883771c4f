#pragma once

#include <map>
#include <mutex>
#include <string>

#include "event_trace.h"
#include "platform/window_service.h"

namespace quorvant::testing {

// A desktop with scripted windows. Calls that change something are traced:
// "show:{title}", "foreground:{title}". `foreground_sticks` false makes every
// foreground request fail to take, as on a locked-down desktop.
class FakeWindowService final : public platform::WindowService {
 public:
  struct Window {
    std::string title;
    platform::ScreenRect rect;
    bool visible = true;
  };

  explicit FakeWindowService(EventTrace* trace = nullptr, bool available = true)
      : trace_(trace), available_(available) {}

  // Adds a window and returns its handle.
  platform::WindowHandle add_window(std::string title, platform::ScreenRect rect,
                                    bool visible = true);
  void remove_window(platform::WindowHandle window);
  void set_foreground_directly(std::optional<platform::WindowHandle> window);

  bool foreground_sticks = true;
  // Makes every call throw PlatformError with this text when not empty.
  std::string fail_with;

  bool available() const override { return available_; }
  std::optional<platform::WindowHandle> find_window(std::string_view title) override;
  bool is_visible(platform::WindowHandle window) override;
  platform::ScreenRect window_rect(platform::WindowHandle window) override;
  void show(platform::WindowHandle window) override;
  void set_foreground(platform::WindowHandle window) override;
  std::optional<platform::WindowHandle> foreground() override;

 private:
  Window& window(platform::WindowHandle handle);
  void maybe_fail();

  std::mutex mutex_;
  EventTrace* trace_;
  bool available_;
  std::map<platform::WindowHandle, Window> windows_;
  platform::WindowHandle next_ = 100;
  std::optional<platform::WindowHandle> foreground_;
};

}  // namespace quorvant::testing
