#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvant::platform {

// Small readers of the X window tree, for the window service. They run under
// the connection's lock; a window that has gone away reads as absent.

// The window's title: _NET_WM_NAME when it has one, else WM_NAME.
std::optional<std::string> window_title(Display* display, Window window);

// The window's children, the top of the stacking order first.
std::vector<Window> children_top_first(Display* display, Window window);

// The window's parent, or nullopt when the window has gone.
std::optional<Window> parent_of(Display* display, Window window);

// The ancestor of `window` that is a child of the root window (the window
// itself when it is one). Throws PlatformError when the window has gone.
Window root_child_of(Display* display, Window window);

// Whether a window manager announces itself on the root window.
bool window_manager_running(Display* display);

}  // namespace quorvant::platform
