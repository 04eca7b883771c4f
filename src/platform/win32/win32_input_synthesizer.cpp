#include "platform/win32/win32_input_synthesizer.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/virtual_key.h"
#include "platform/win32/win32_desktop_support.h"
#include "platform/window_service.h"

namespace quorvant::platform {

namespace {

// MapVirtualKeyW's mode that gives the scan code with its 0xE0/0xE1 prefix.
constexpr UINT kVirtualKeyToScanCodeEx = 4;

// Keys whose scan code needs the extended flag even where the mapping above
// gives no prefix.
bool is_extended_key(int code) {
  switch (code) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_SNAPSHOT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_DIVIDE:
    case VK_NUMLOCK:
    case VK_RCONTROL:
    case VK_RMENU:
      return true;
    default:
      return false;
  }
}

void send(INPUT* inputs, UINT count) {
  if (SendInput(count, inputs, sizeof(INPUT)) != count) {
    win32_desktop::throw_last_error("SendInput");
  }
}

void send_key(std::string_view key, bool down) {
  const int code = virtual_key_for_name(key);
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(code), kVirtualKeyToScanCodeEx);
  if ((scan & 0xFF) == 0) throw PlatformError("no scan code for key '" + std::string(key) + "'");
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = static_cast<WORD>(scan & 0xFF);
  input.ki.dwFlags = KEYEVENTF_SCANCODE | (down ? 0 : KEYEVENTF_KEYUP);
  const UINT prefix = scan & 0xFF00;
  if (prefix == 0xE000 || prefix == 0xE100 || is_extended_key(code)) {
    input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  send(&input, 1);
}

// A pixel offset within `extent` pixels as the 0..65535 scale of absolute
// pointer moves, rounded up so that the system's mapping back lands on the
// same pixel.
LONG normalised(int offset, int extent) {
  const long long clamped = std::clamp(offset, 0, extent - 1);
  return static_cast<LONG>((clamped * 65536 + extent - 1) / extent);
}

}  // namespace

void Win32InputSynthesizer::key_down(std::string_view key) {
  send_key(key, true);
}

void Win32InputSynthesizer::key_up(std::string_view key) {
  send_key(key, false);
}

void Win32InputSynthesizer::move_pointer(int x, int y) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) throw PlatformError("no desktop to move the pointer on");
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = normalised(x - left, width);
  input.mi.dy = normalised(y - top, height);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  send(&input, 1);
}

void Win32InputSynthesizer::left_click() {
  INPUT inputs[2] = {};
  inputs[0].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].type = INPUT_MOUSE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  send(inputs, 2);
}

}  // namespace quorvant::platform
