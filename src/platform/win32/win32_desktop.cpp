#include <windows.h>

#include "platform/desktop.h"
#include "platform/win32/win32_input_synthesizer.h"
#include "platform/win32/win32_window_service.h"

namespace quorvant::platform {

std::unique_ptr<WindowService> make_window_service() {
  // Window rectangles and pointer positions must both be physical pixels;
  // without this a scaled display would move the clicks off the window.
  SetProcessDPIAware();
  return std::make_unique<Win32WindowService>();
}

std::unique_ptr<InputSynthesizer> make_input_synthesizer() {
  return std::make_unique<Win32InputSynthesizer>();
}

}  // namespace quorvant::platform
