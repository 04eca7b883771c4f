#pragma once

namespace quorvant::platform {

// Helpers of the Win32 window service and input synthesizer (their own
// namespace, so they cannot meet other Win32 code of the platform layer).
namespace win32_desktop {

// Throws PlatformError naming `function` and the thread's last error code.
[[noreturn]] void throw_last_error(const char* function);

}  // namespace win32_desktop

}  // namespace quorvant::platform
