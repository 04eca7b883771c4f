/*
 * Turns key names and pointer actions into XTest events. A key goes from its name to a virtual
 * key, then a keysym, then the keycode of this display's keyboard. Every action runs inside the
 * connection's with() and ends in XSync, which waits for the server but leaves queued events in
 * place.
 */
#include "platform/x11/xtest_input_synthesizer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/virtual_key.h"
#include "platform/x11/x11_key_symbols.h"

namespace quorvant::platform {

namespace {

constexpr unsigned int kLeftButton = 1;

bool has_xtest(Display* display) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  return XTestQueryExtension(display, &event_base, &error_base, &major, &minor) != 0;
}

}  // namespace

std::unique_ptr<XTestInputSynthesizer> XTestInputSynthesizer::connect(
    const std::string& display_name) {
  auto connection = X11Connection::open(display_name);
  // The extension is checked only here; the public constructor takes the connection as it is.
  if (!connection || !connection->with(has_xtest)) return nullptr;
  return std::make_unique<XTestInputSynthesizer>(std::move(connection));
}

void XTestInputSynthesizer::send_key(std::string_view key, bool down) {
  const unsigned long keysym = keysym_for_virtual_key(virtual_key_for_name(key));
  connection_->with([&](Display* display) {
    // A keycode names a physical key, so no modifier such as Shift is pressed along with it. Zero
    // means that no key carries the keysym.
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) throw PlatformError("the keyboard has no key for '" + std::string(key) + "'");
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
  });
}

void XTestInputSynthesizer::key_down(std::string_view key) {
  send_key(key, true);
}

void XTestInputSynthesizer::key_up(std::string_view key) {
  send_key(key, false);
}

void XTestInputSynthesizer::move_pointer(int x, int y) {
  connection_->with([&](Display* display) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
  });
}

void XTestInputSynthesizer::left_click() {
  connection_->with([&](Display* display) {
    // Press and release share one with() call and one XSync.
    XTestFakeButtonEvent(display, kLeftButton, True, CurrentTime);
    XTestFakeButtonEvent(display, kLeftButton, False, CurrentTime);
    XSync(display, False);
  });
}

}  // namespace quorvant::platform
