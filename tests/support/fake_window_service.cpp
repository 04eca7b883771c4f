#include "fake_window_service.h"

WindowHandle FakeWindowService::add_window(std::string title, ScreenRect rect, bool visible) {
  std::lock_guard lock(mutex_);
  const WindowHandle handle = next_++;
  windows_[handle] = Window{std::move(title), rect, visible};
  return handle;
}

void FakeWindowService::remove_window(WindowHandle window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

void FakeWindowService::set_foreground_directly(std::optional<WindowHandle> window) {
  std::lock_guard lock(mutex_);
  foreground_ = window;
}

void FakeWindowService::maybe_fail() {
  if (!fail_with.empty()) throw PlatformError(fail_with);
}

FakeWindowService::Window& FakeWindowService::window(WindowHandle handle) {
  auto it = windows_.find(handle);
  if (it == windows_.end()) throw PlatformError("invalid window handle");
  return it->second;
}

std::optional<WindowHandle> FakeWindowService::find_window(std::string_view title) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  for (const auto& [handle, w] : windows_) {
    if (w.title == title) return handle;
  }
  return std::nullopt;
}

bool FakeWindowService::is_visible(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  return window(handle).visible;
}

ScreenRect FakeWindowService::window_rect(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  return window(handle).rect;
}

void FakeWindowService::show(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  auto& w = window(handle);
  w.visible = true;
  if (trace_) trace_->add("show:" + w.title);
}

void FakeWindowService::set_foreground(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  auto& w = window(handle);
  if (trace_) trace_->add("foreground:" + w.title);
  if (foreground_sticks) foreground_ = handle;
}

std::optional<WindowHandle> FakeWindowService::foreground() {
  std::lock_guard lock(mutex_);
  maybe_fail();
  return foreground_;
}
