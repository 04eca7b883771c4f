#include "platform/win32/win32_desktop_support.h"

#include <windows.h>

#include <string>

#include "platform/window_service.h"

namespace quorvant::platform {

namespace win32_desktop {

// Call this straight after the failed function, because another API call may replace the thread's
// error code.
void throw_last_error(const char* function) {
  throw PlatformError(std::string(function) + " failed (error " + std::to_string(GetLastError()) +
                      ")");
}

}  // namespace win32_desktop

}  // namespace quorvant::platform
