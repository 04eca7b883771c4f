#pragma once

#include <string>
#include <string_view>

// Helpers of the Win32 window service and input synthesizer (their own
// namespace, so they cannot meet other Win32 code of the platform layer).
namespace win32_desktop {

// UTF-8 text as the UTF-16 of the Windows functions. Throws PlatformError
// for text that is not UTF-8.
std::wstring widen_utf8(std::string_view text);

// Throws PlatformError naming `function` and the thread's last error code.
[[noreturn]] void throw_last_error(const char* function);

}  // namespace win32_desktop
