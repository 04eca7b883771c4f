/*
 * Asks the X server for window properties and for the window tree, one round trip per question.
 * Nothing is cached, so two calls may see different trees. Xlib hands back its own buffers; each
 * function copies what it needs and frees them before returning. root_child_of climbs by repeating
 * parent_of, and both title properties go through the same reader.
 */
#include "platform/x11/x11_window_tree.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/window_service.h"

namespace quorvant::platform {

namespace {

// Titles longer than this are not the one we look for.
constexpr long kMaxTitleWords = 1024;

// The raw bytes of an 8-bit property, or nullopt when the window has none.
std::optional<std::string> text_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 bytes arrive; bytes_after tells whether more
  // remain.
  const int status =
      XGetWindowProperty(display, window, property, 0, kMaxTitleWords, False, AnyPropertyType,
                         &type, &format, &count, &bytes_after, &data);
  std::optional<std::string> text;
  // An absent property succeeds with type None. With format 8, count is the number of bytes; they
  // are copied without any change of encoding.
  if (status == Success && type != None && format == 8 && data != nullptr) {
    text.emplace(reinterpret_cast<const char*>(data), count);
    if (bytes_after > 0) text->append("\x01(cut)");  // never equal to a whole title
  }
  if (data != nullptr) XFree(data);
  return text;
}

bool has_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType,
                                        &type, &format, &count, &bytes_after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type != None;
}

}  // namespace

std::optional<std::string> window_title(Display* display, Window window) {
  // Presence decides here, not length: an empty _NET_WM_NAME still hides WM_NAME.
  if (auto title = text_property(display, window, XInternAtom(display, "_NET_WM_NAME", False))) {
    return title;
  }
  return text_property(display, window, XA_WM_NAME);
}

std::vector<Window> children_top_first(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> result;
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr) {
    result.assign(children, children + count);
    std::reverse(result.begin(), result.end());  // X lists them bottom first
  }
  if (children != nullptr) XFree(children);
  return result;
}

std::optional<Window> parent_of(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  const bool ok = XQueryTree(display, window, &root, &parent, &children, &count) != 0;
  // Xlib returns the child list even though only the parent is wanted.
  if (children != nullptr) XFree(children);
  if (!ok) return std::nullopt;
  return parent;
}

Window root_child_of(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  Window current = window;
  // For a client in a frame under the root, the first turn moves to the frame and the second
  // returns it. The root has no parent, so passing the root itself throws too.
  for (;;) {
    auto parent = parent_of(display, current);
    if (!parent || *parent == None) throw PlatformError("the window has gone");
    if (*parent == root) return current;
    current = *parent;
  }
}

bool window_manager_running(Display* display) {
  return has_property(display, DefaultRootWindow(display),
                      XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
}

}  // namespace quorvant::platform
