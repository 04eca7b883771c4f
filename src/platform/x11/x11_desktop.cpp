#include "platform/desktop.h"
#include "platform/headless_desktop.h"
#include "platform/x11/x11_window_service.h"
#include "platform/x11/xtest_input_synthesizer.h"

namespace quorvant::platform {

// The display named by DISPLAY, when an X server answers there.
std::unique_ptr<WindowService> make_window_service() {
  if (auto service = X11WindowService::connect("")) return service;
  return std::make_unique<HeadlessWindowService>();
}

std::unique_ptr<InputSynthesizer> make_input_synthesizer() {
  if (auto input = XTestInputSynthesizer::connect("")) return input;
  return std::make_unique<NullInputSynthesizer>();
}

}  // namespace quorvant::platform
