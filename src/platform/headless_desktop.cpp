/*
 * Ends each window or input call in one of two helpers that throw PlatformError, so a caller meets
 * the missing desktop as an exception and never as an empty or made-up result. The factories at
 * the end hand out these classes only in builds with neither Win32 nor X11.
 */
#include "platform/headless_desktop.h"

#include "platform/desktop.h"

namespace quorvant::platform {

namespace {

// Being noreturn lets the methods with a result type end in this call without a return statement.
[[noreturn]] void no_window_service() {
  throw PlatformError("no window service on this machine");
}
[[noreturn]] void no_display() {
  throw PlatformError("no display to send input to");
}

}  // namespace

std::optional<WindowHandle> HeadlessWindowService::find_window(std::string_view) {
  no_window_service();
}
bool HeadlessWindowService::is_visible(WindowHandle) {
  no_window_service();
}
ScreenRect HeadlessWindowService::window_rect(WindowHandle) {
  no_window_service();
}
void HeadlessWindowService::show(WindowHandle) {
  no_window_service();
}
void HeadlessWindowService::set_foreground(WindowHandle) {
  no_window_service();
}
std::optional<WindowHandle> HeadlessWindowService::foreground() {
  no_window_service();
}

void NullInputSynthesizer::key_down(std::string_view) {
  no_display();
}
void NullInputSynthesizer::key_up(std::string_view) {
  no_display();
}
// Throws directly; the inherited version would reach the same exception through key_down.
void NullInputSynthesizer::key_press(std::string_view) {
  no_display();
}
void NullInputSynthesizer::move_pointer(int, int) {
  no_display();
}
void NullInputSynthesizer::left_click() {
  no_display();
}

// A build without a desktop library (neither Win32 nor X11) is always
// headless; the other builds define these beside their desktop classes.
#if !defined(_WIN32) && !defined(QUORVANT_HAVE_X11)
std::unique_ptr<WindowService> make_window_service() {
  // Creating the service does not throw; available() then answers false.
  return std::make_unique<HeadlessWindowService>();
}
std::unique_ptr<InputSynthesizer> make_input_synthesizer() {
  return std::make_unique<NullInputSynthesizer>();
}
#endif

}  // namespace quorvant::platform
