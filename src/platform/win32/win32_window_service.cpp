/*
 * Carries out the window operations through user32 calls, converting between the opaque 64-bit
 * handle and HWND at the edges. Operations on a given window first pass through existing_window(),
 * so a stale handle ends in PlatformError. Lookups report an absent window as an empty optional
 * instead.
 */
#include "platform/win32/win32_window_service.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_desktop_support.h"

namespace quorvant::platform {

namespace {

using win32_desktop::throw_last_error;

// Goes through uintptr_t because a handle is always 64 bits wide, while a pointer may be narrower.
HWND to_hwnd(WindowHandle handle) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

WindowHandle to_handle(HWND window) {
  return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

// The window, after checking that it still exists.
HWND existing_window(WindowHandle handle) {
  HWND window = to_hwnd(handle);
  if (!IsWindow(window)) throw PlatformError("the window has gone");
  return window;
}

}  // namespace

std::optional<WindowHandle> Win32WindowService::find_window(std::string_view title) {
  const std::wstring wide_title = utf8_to_wide(title);
  // A null class name matches windows of any class, leaving the title as the only criterion.
  HWND window = FindWindowW(nullptr, wide_title.c_str());
  if (window == nullptr) return std::nullopt;
  return to_handle(window);
}

bool Win32WindowService::is_visible(WindowHandle window) {
  return IsWindowVisible(existing_window(window)) != FALSE;
}

ScreenRect Win32WindowService::window_rect(WindowHandle window) {
  RECT rect{};
  if (!GetWindowRect(existing_window(window), &rect)) throw_last_error("GetWindowRect");
  // Right and bottom lie just outside the window: left 100 and right 900 mean a width of 800.
  return ScreenRect{static_cast<int>(rect.left), static_cast<int>(rect.top),
                    static_cast<int>(rect.right), static_cast<int>(rect.bottom)};
}

void Win32WindowService::show(WindowHandle window) {
  // The result is the earlier visibility, not a success flag.
  ShowWindow(existing_window(window), SW_SHOW);
}

void Win32WindowService::set_foreground(WindowHandle window) {
  SetForegroundWindow(existing_window(window));
}

std::optional<WindowHandle> Win32WindowService::foreground() {
  HWND window = GetForegroundWindow();
  // Windows can briefly have no foreground window, for instance while activation is changing.
  if (window == nullptr) return std::nullopt;
  return to_handle(window);
}

}  // namespace quorvant::platform
