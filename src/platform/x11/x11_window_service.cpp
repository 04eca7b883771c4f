#include "platform/x11/x11_window_service.h"

#include <X11/Xlib.h>

#include "platform/x11/x11_window_tree.h"

namespace quorvant::platform {

namespace {

Window to_window(WindowHandle handle) {
  return static_cast<Window>(handle);
}

// Asks the window manager to activate `window`, as a pager would (source 2),
// so that focus-stealing prevention lets it through.
void request_activation(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

std::unique_ptr<X11WindowService> X11WindowService::connect(const std::string& display_name) {
  auto connection = X11Connection::open(display_name);
  if (!connection) return nullptr;
  return std::make_unique<X11WindowService>(std::move(connection));
}

std::optional<WindowHandle> X11WindowService::find_window(std::string_view title) {
  return connection_->with([&](Display* display) -> std::optional<WindowHandle> {
    for (Window top : children_top_first(display, DefaultRootWindow(display))) {
      const auto top_title = window_title(display, top);
      if (top_title == title) return top;
      // A titled window's children are parts of it; an untitled one may be
      // the frame of a reparenting window manager around the real window.
      if (top_title) continue;
      for (Window child : children_top_first(display, top)) {
        if (window_title(display, child) == title) return child;
      }
    }
    return std::nullopt;
  });
}

bool X11WindowService::is_visible(WindowHandle window) {
  return connection_->with([&](Display* display) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, to_window(window), &attributes) == 0) {
      throw PlatformError("the window has gone");
    }
    return attributes.map_state == IsViewable;
  });
}

ScreenRect X11WindowService::window_rect(WindowHandle window) {
  return connection_->with([&](Display* display) {
    const Window frame = root_child_of(display, to_window(window));
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (XGetGeometry(display, frame, &root, &x, &y, &width, &height, &border, &depth) == 0) {
      throw PlatformError("the window has gone");
    }
    const int outer_width = static_cast<int>(width + 2 * border);
    const int outer_height = static_cast<int>(height + 2 * border);
    return ScreenRect{x, y, x + outer_width, y + outer_height};
  });
}

void X11WindowService::show(WindowHandle window) {
  connection_->with([&](Display* display) {
    XMapRaised(display, to_window(window));
    XSync(display, False);
  });
}

void X11WindowService::set_foreground(WindowHandle window) {
  connection_->with([&](Display* display) {
    const Window target = to_window(window);
    const Window frame = root_child_of(display, target);
    if (window_manager_running(display)) request_activation(display, target);
    XRaiseWindow(display, frame);
    // Refused (and ignored) while the window is not viewable yet; the caller
    // looks at the foreground window afterwards.
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
    XSync(display, False);
  });
}

std::optional<WindowHandle> X11WindowService::foreground() {
  return connection_->with([&](Display* display) -> std::optional<WindowHandle> {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    if (focus == None || focus == PointerRoot) return std::nullopt;
    // The focus may sit on a part of the window; name the top-level window
    // the way find_window does: the titled one, or the child of the root.
    for (Window current = focus; current != root;) {
      if (window_title(display, current)) return current;
      const auto parent = parent_of(display, current);
      if (!parent) return std::nullopt;
      if (*parent == root) return current;
      current = *parent;
    }
    return std::nullopt;
  });
}

}  // namespace quorvant::platform
