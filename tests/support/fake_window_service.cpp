/*
 * Plays a desktop from a map of windows and one optional foreground handle, both guarded by a
 * mutex. The calls that look up, show or activate windows take the lock, let maybe_fail throw if
 * the test asked for it, and only then touch the state or the trace. The calls a test uses to
 * arrange the desktop skip that failure check.
 */
#include "fake_window_service.h"

namespace quorvant::testing {

platform::WindowHandle FakeWindowService::add_window(std::string title, platform::ScreenRect rect,
                                                     bool visible) {
  std::lock_guard lock(mutex_);
  // Handles count up from 100 and are not reused, so the handle of a removed window stays invalid.
  const platform::WindowHandle handle = next_++;
  windows_[handle] = Window{std::move(title), rect, visible};
  return handle;
}

void FakeWindowService::remove_window(platform::WindowHandle window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

void FakeWindowService::set_foreground_directly(std::optional<platform::WindowHandle> window) {
  std::lock_guard lock(mutex_);
  foreground_ = window;
}

void FakeWindowService::maybe_fail() {
  if (!fail_with.empty()) throw platform::PlatformError(fail_with);
}

// The caller must hold the mutex; the reference is good until that window is removed.
FakeWindowService::Window& FakeWindowService::window(platform::WindowHandle handle) {
  auto it = windows_.find(handle);
  if (it == windows_.end()) throw platform::PlatformError("invalid window handle");
  return it->second;
}

std::optional<platform::WindowHandle> FakeWindowService::find_window(std::string_view title) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  // The map is ordered by handle, so of two windows with the same title the one added first is
  // found.
  for (const auto& [handle, w] : windows_) {
    if (w.title == title) return handle;
  }
  return std::nullopt;
}

bool FakeWindowService::is_visible(platform::WindowHandle handle) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  return window(handle).visible;
}

platform::ScreenRect FakeWindowService::window_rect(platform::WindowHandle handle) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  return window(handle).rect;
}

void FakeWindowService::show(platform::WindowHandle handle) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  auto& w = window(handle);
  w.visible = true;
  if (trace_) trace_->add("show:" + w.title);
}

void FakeWindowService::set_foreground(platform::WindowHandle handle) {
  std::lock_guard lock(mutex_);
  maybe_fail();
  auto& w = window(handle);
  // Traced before the outcome is decided, so a request that does not stick is recorded too.
  if (trace_) trace_->add("foreground:" + w.title);
  if (foreground_sticks) foreground_ = handle;
}

std::optional<platform::WindowHandle> FakeWindowService::foreground() {
  std::lock_guard lock(mutex_);
  maybe_fail();
  return foreground_;
}

}  // namespace quorvant::testing
