/*
 * Wraps an Xlib connection with one window, turning X events into WindowInput records and drawing
 * the status text. The constructor opens the display and maps the window; after that the owner
 * polls take_input() and calls draw() regularly. Nothing is repainted on an expose event, so the
 * picture is restored by the next draw(). Resize events read in take_input() update the size that
 * centres the button.
 */
#include "sim_emulator/simulator_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <stdexcept>
#include <string_view>

#include "platform/windows_1252.h"

namespace quorvant::sim_emulator {

namespace {

// X keysym names that differ from the rig's key names.
std::string key_name(KeySym sym) {
  static const std::map<std::string_view, std::string_view> renamed{
      {"Escape", "escape"},  {"Return", "enter"},   {"Alt_L", "alt"},     {"Alt_R", "alt"},
      {"Control_L", "ctrl"}, {"Control_R", "ctrl"}, {"Shift_L", "shift"}, {"Shift_R", "shift"},
      {"semicolon", ";"},    {"space", "space"},    {"Tab", "tab"}};
  const char* raw = XKeysymToString(sym);
  // A keysym without a name still gets a distinct text from its number, so its press and release
  // can be paired.
  if (raw == nullptr) return "keysym-" + std::to_string(sym);
  std::string name(raw);
  // Looked up before lowering the case, because the table holds X's own spelling; other names are
  // just lowered, such as F1 to f1.
  if (auto found = renamed.find(name); found != renamed.end()) return std::string(found->second);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

struct SimulatorWindow::Display {
  ::Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  // The context and window belong to the connection, so they go before it closes. The checks cover
  // a constructor that threw after only part was made.
  ~Display() {
    if (display == nullptr) return;
    if (gc != nullptr) XFreeGC(display, gc);
    if (window != 0) XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
};

SimulatorWindow::SimulatorWindow(const std::string& title, int width, int height)
    : x_(std::make_unique<Display>()), width_(width), height_(height) {
  x_->display = XOpenDisplay(nullptr);
  if (x_->display == nullptr)
    throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
  ::Display* d = x_->display;
  const int screen = DefaultScreen(d);
  x_->window =
      XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, BlackPixel(d, screen), 0x202830);
  XStoreName(d, x_->window, title.c_str());
  // XStoreName sets the older title property, which is not declared as UTF-8; this one carries the
  // title with its encoding for window managers that read it.
  XChangeProperty(d, x_->window, XInternAtom(d, "_NET_WM_NAME", False),
                  XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XSelectInput(
      d, x_->window,
      KeyPressMask | KeyReleaseMask | ButtonPressMask | ExposureMask | StructureNotifyMask);
  // Held keys repeat; report one press and one release per hold.
  Bool supported = False;
  // Without this, X sends a release before each repeated press, and a held Escape would never
  // reach its hold time in Car.
  XkbSetDetectableAutoRepeat(d, True, &supported);
  x_->gc = XCreateGC(d, x_->window, 0, nullptr);
  XMapRaised(d, x_->window);
  XFlush(d);
}

// Defined here because unique_ptr needs the complete Display type to delete it.
SimulatorWindow::~SimulatorWindow() = default;

std::vector<WindowInput> SimulatorWindow::take_input() {
  std::vector<WindowInput> input;
  ::Display* d = x_->display;
  // XNextEvent blocks on an empty queue, so it is called only while events are pending.
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    switch (event.type) {
      case KeyPress:
      case KeyRelease: {
        // Index 0 is the unshifted symbol, so a key keeps one name even if Shift changes between
        // its press and release.
        const KeySym sym = XLookupKeysym(&event.xkey, 0);
        input.push_back(
            {event.type == KeyPress ? WindowInput::Kind::key_down : WindowInput::Kind::key_up,
             key_name(sym), 0, 0});
        break;
      }
      case ButtonPress:
        if (event.xbutton.button == Button1) {
          input.push_back({WindowInput::Kind::click, "", event.xbutton.x, event.xbutton.y});
        }
        break;
      case ConfigureNotify:
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
        break;
      default:
        break;
    }
  }
  return input;
}

void SimulatorWindow::draw(const std::vector<std::string>& lines, bool show_drive_button) {
  ::Display* d = x_->display;
  const int screen = DefaultScreen(d);
  XClearWindow(d, x_->window);
  if (show_drive_button) {
    // The button the rig's enter-car clicks aim at: 95..125 px below the top.
    XSetForeground(d, x_->gc, 0x2e8b57);
    // A height of 31 covers rows 95 to 125 inclusive, the same band Car::click() accepts; the
    // clickable width there is narrower than the drawn one.
    XFillRectangle(d, x_->window, x_->gc, width_ / 2 - 60, 95, 120, 31);
    XSetForeground(d, x_->gc, WhitePixel(d, screen));
    XDrawString(d, x_->window, x_->gc, width_ / 2 - 15, 114, "DRIVE", 5);
  }
  XSetForeground(d, x_->gc, WhitePixel(d, screen));
  int y = 170;
  for (const auto& utf8 : lines) {
    // The core fonts are Latin-1; the names may hold more.
    const std::string line = platform::utf8_to_windows_1252(utf8);
    // The length is in bytes, which equals characters after conversion to a single-byte encoding.
    XDrawString(d, x_->window, x_->gc, 40, y, line.c_str(), static_cast<int>(line.size()));
    y += 20;
  }
  XFlush(d);
}

void SimulatorWindow::set_shown(bool shown) {
  if (shown) {
    XMapRaised(x_->display, x_->window);
  } else {
    XUnmapWindow(x_->display, x_->window);
  }
  XFlush(x_->display);
}

}  // namespace quorvant::sim_emulator
