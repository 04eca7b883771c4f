#include "platform/win32/win32_desktop_support.h"

#include <windows.h>

#include <string>

#include "platform/window_service.h"

namespace win32_desktop {

std::wstring widen_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) throw PlatformError("text is not UTF-8");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

void throw_last_error(const char* function) {
  throw PlatformError(std::string(function) + " failed (error " + std::to_string(GetLastError()) +
                      ")");
}

}  // namespace win32_desktop
