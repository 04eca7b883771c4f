#pragma once

#include <memory>

#include "platform/input_synthesizer.h"
#include "platform/window_service.h"

namespace quorvant::platform {

// The desktop of this machine, settled once at start: the Win32 functions on
// Windows; X11 and XTest when a display can be opened; otherwise a window
// service that reports itself unavailable and an input synthesizer that
// fails every call. Each object is safe to use from several threads.
std::unique_ptr<WindowService> make_window_service();
std::unique_ptr<InputSynthesizer> make_input_synthesizer();

}  // namespace quorvant::platform
