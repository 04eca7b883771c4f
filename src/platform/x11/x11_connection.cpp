#include "platform/x11/x11_connection.h"

#include <X11/Xlib.h>

namespace quorvant::platform {

namespace {

// Xlib's default handlers end the process on a protocol error (a window that
// went away between two calls) or a lost server. Our calls check their own
// results instead, so errors are only noted; a lost server marks the
// connection dead through its exit handler.
int ignore_protocol_error(Display*, XErrorEvent*) {
  return 0;
}
int continue_after_io_error(Display*) {
  return 0;
}

void install_error_handlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    XSetErrorHandler(ignore_protocol_error);
    XSetIOErrorHandler(continue_after_io_error);
  });
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::open(const std::string& display_name) {
  install_error_handlers();
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) return nullptr;
  return std::make_unique<X11Connection>(Key{}, display);
}

X11Connection::X11Connection(Key, _XDisplay* display) : display_(display) {
  XSetIOErrorExitHandler(display_, on_connection_lost, this);
}

X11Connection::~X11Connection() {
  XCloseDisplay(display_);
}

void X11Connection::on_connection_lost(_XDisplay*, void* self) {
  static_cast<X11Connection*>(self)->lost_ = true;
}

void X11Connection::ensure_alive() const {
  if (lost_) throw PlatformError("lost the connection to the X server");
}

}  // namespace quorvant::platform
