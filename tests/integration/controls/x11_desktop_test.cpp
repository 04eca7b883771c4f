// The X11 window service and XTest input against a real X server (Xvfb):
// a window titled like the simulator's is found, measured, focused, and
// receives the key chord and the clicks where the click sweep aims.

#include <gtest/gtest.h>

#ifdef QUORVANT_HAVE_X11

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "controls/simulator_window.h"
#include "fake_clock.h"
#include "platform/x11/x11_window_service.h"
#include "platform/x11/xtest_input_synthesizer.h"
#include "recording_log_sink.h"

// Xlib last: its macros (None, Bool, Status...) must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

// Searches the folders of PATH in order and returns the first entry that this user may execute, or
// nothing. Without a PATH it tries /usr/bin and /bin.
std::optional<std::filesystem::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const auto candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

struct KeyEvent {
  bool press;
  KeySym keysym;
  // The modifiers held just before the event, as X reports them. The press of Control itself
  // therefore does not show ControlMask, but the key pressed after it does.
  unsigned int state;
};

struct Click {
  int x_root;
  int y_root;
};

class X11DesktopTest : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT leaves this function early, with the later members still empty.
  // TearDown runs even then, so it has to cope with a half-built fixture.
  void SetUp() override {
    const auto xvfb = find_program("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed; the X11 desktop test needs it";
    // Xvfb picks a free display number itself and writes it to -displayfd.
    server_.emplace(*xvfb, std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                                    "1280x1024x24", "-nolisten", "tcp"});
    // The newline ends the display number, so waiting for it guarantees that the whole number has
    // been read. An output of "99" and a newline gives the display name ":99".
    ASSERT_TRUE(server_->wait_for_output("\n", 20s)) << "Xvfb did not start: " << server_->errors();
    display_name_ = ":" + server_->output().substr(0, server_->output().find('\n'));
    // The test has its own connection, apart from those of service_ and input_, and so sees their
    // effects as another program would.
    client_ = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(client_, nullptr) << "cannot open " << display_name_;
    service_ = X11WindowService::connect(display_name_);
    input_ = XTestInputSynthesizer::connect(display_name_);
    ASSERT_TRUE(service_ && input_);
    window_.emplace(*service_, *input_, clock_, Logger(sink_, kControlsLogger));
  }

  void TearDown() override {
    // Reverse order of SetUp: window_ was built on service_ and input_, and the connections close
    // while the server still runs.
    window_.reset();
    input_.reset();
    service_.reset();
    // Null if SetUp did not get this far, or if the test closed the connection itself.
    if (client_ != nullptr) XCloseDisplay(client_);
    server_.reset();  // kills Xvfb, also after a failed assertion
  }

  Window root() const { return DefaultRootWindow(client_); }

  // A window that reports its keys, clicks and mapping to this test.
  Window create_window(Window parent, int x, int y, unsigned width, unsigned height,
                       unsigned border = 0) {
    const Window window = XCreateSimpleWindow(client_, parent, x, y, width, height, border, 0, 0);
    // Events are selected before the window is mapped; otherwise map_and_wait could miss the
    // MapNotify and block.
    XSelectInput(client_, window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask);
    return window;
  }

  void set_wm_name(Window window, const std::string& title) {
    XStoreName(client_, window, title.c_str());
  }

  void set_net_wm_name(Window window, const std::string& title) {
    // The element size is 8 bits, so the count passed is the title's length in bytes. This is the
    // UTF-8 title property, whereas XStoreName above sets the older WM_NAME.
    XChangeProperty(client_, window, XInternAtom(client_, "_NET_WM_NAME", False),
                    XInternAtom(client_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  }

  void map_and_wait(Window window) {
    XMapWindow(client_, window);
    XEvent event;
    do {
      // Blocks until an event arrives and drops other structure events on the way, so the window
      // must have been made by create_window and must not be mapped already.
      XWindowEvent(client_, window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
  }

  // Every event of `window` that reached this test so far.
  std::vector<XEvent> take_events(Window window) {
    // A round trip to the server: events it produced before answering are in the local queue
    // afterwards, where the loop can take them without blocking.
    XSync(client_, False);
    std::vector<XEvent> events;
    XEvent event;
    while (XCheckWindowEvent(client_, window, KeyPressMask | KeyReleaseMask | ButtonPressMask,
                             &event)) {
      events.push_back(event);
    }
    return events;
  }

  // Takes the clicks out of the queue as well, just as clicks() below discards keys, so only one
  // of the two can be used on the same batch of events.
  std::vector<KeyEvent> key_events(Window window) {
    std::vector<KeyEvent> keys;
    for (auto& event : take_events(window)) {
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      // Index 0 asks for the keysym without modifiers, so a key reads the same whether or not
      // Shift or Control is held.
      keys.push_back({event.type == KeyPress, XLookupKeysym(&event.xkey, 0), event.xkey.state});
    }
    return keys;
  }

  std::vector<std::pair<int, int>> clicks(Window window) {
    std::vector<std::pair<int, int>> points;
    for (auto& event : take_events(window)) {
      if (event.type == ButtonPress && event.xbutton.button == Button1) {
        // Positions relative to the screen and not the window, so expected values include the
        // window's own offset.
        points.emplace_back(event.xbutton.x_root, event.xbutton.y_root);
      }
    }
    return points;
  }

  Window input_focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(client_, &focus, &revert);
    return focus;
  }

  const std::string title_{kSimulatorWindowTitle};
  std::optional<ChildProcess> server_;
  std::string display_name_;
  Display* client_ = nullptr;
  std::unique_ptr<X11WindowService> service_;
  std::unique_ptr<XTestInputSynthesizer> input_;
  FakeClock clock_;
  RecordingLogSink sink_;
  std::optional<SimulatorWindow> window_;
};

TEST_F(X11DesktopTest, TheSimulatorWindowIsFoundFocusedAndGetsTheChordAndTheClicks) {
  const Window decoy = create_window(root(), 0, 0, 300, 300);
  // The trailing space makes the title almost right, so only an exact match finds the other
  // window.
  set_wm_name(decoy, title_ + " ");
  map_and_wait(decoy);
  const Window simulator = create_window(root(), 10, 20, 991, 400);
  set_wm_name(simulator, title_);
  map_and_wait(simulator);
  // The decoy starts on top and with the focus, so the checks after focus_iracing cannot pass
  // unless the call really changes something.
  XRaiseWindow(client_, decoy);
  XSetInputFocus(client_, decoy, RevertToParent, CurrentTime);
  // The service asks over another connection, so the server must have handled these requests
  // first.
  XSync(client_, False);

  EXPECT_EQ(service_->find_window(title_), simulator);
  EXPECT_EQ(window_->get_iracing_window_rect(), (WindowRect{10, 20, 991, 400}));

  window_->focus_iracing();
  EXPECT_EQ(input_focus(), simulator);
  EXPECT_EQ(service_->foreground(), simulator);
  EXPECT_TRUE(sink_.lines().empty()) << sink_.lines().front();  // the first try took
  // Empties the queue so that the counts below hold only what the next calls send.
  take_events(simulator);

  window_->press_keys({"ctrl", "i"}, 0.4);
  const auto keys = key_events(simulator);
  // Keys go down in the given order and come up in reverse, and ControlMask on the second event
  // proves that Control was still held.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_TRUE(keys[0].press && keys[0].keysym == XK_Control_L);
  EXPECT_TRUE(keys[1].press && keys[1].keysym == XK_i && (keys[1].state & ControlMask));
  EXPECT_TRUE(!keys[2].press && keys[2].keysym == XK_i);
  EXPECT_TRUE(!keys[3].press && keys[3].keysym == XK_Control_L);

  window_->press_keys({"186"});
  const auto semicolon = key_events(simulator);
  ASSERT_EQ(semicolon.size(), 2u);
  EXPECT_EQ(semicolon[0].keysym, static_cast<KeySym>(XK_semicolon));

  int tests = 0;
  // The condition is true on its first call only.
  window_->enter_car_mouse([&] { return ++tests == 1; });
  std::vector<std::pair<int, int>> expected;
  // First ten clicks from offset 220 down to 85 in steps of 15, then four more from 95 to 125. The
  // window's top is at 20, so y runs from 240 to 105 and then from 115 to 145. The x is the middle
  // of the window: 10 + 991 / 2 = 505, rounded down.
  for (int offset = 220; offset > 75; offset -= 15) expected.emplace_back(505, 20 + offset);
  for (int offset : {95, 105, 115, 125}) expected.emplace_back(505, 20 + offset);
  EXPECT_EQ(clicks(simulator), expected);
  EXPECT_EQ(sink_.lines().back(), "INFO:Plexaro-Controls:Car is on track!");
}

TEST_F(X11DesktopTest, AWindowInsideAFrameIsFoundAndMeasuredByItsFrame) {
  // What a reparenting window manager makes of a window: an untitled frame
  // on the root that holds the titled window.
  const Window frame = create_window(root(), 50, 60, 800, 600, /*border=*/2);
  const Window client = create_window(frame, 0, 25, 800, 575);
  set_net_wm_name(client, title_);
  // A child mapped inside an unmapped frame is not visible yet; mapping the frame afterwards shows
  // both.
  map_and_wait(client);
  map_and_wait(frame);

  EXPECT_EQ(service_->find_window(title_), client);
  // The rectangle is the frame's with its border of 2 on each side: 800 + 4 by 600 + 4. The titled
  // window inside still gets the focus.
  EXPECT_EQ(window_->get_iracing_window_rect(), (WindowRect{50, 60, 804, 604}));
  window_->focus_iracing();
  EXPECT_EQ(input_focus(), client);
  EXPECT_EQ(service_->foreground(), client);
}

TEST_F(X11DesktopTest, AHiddenWindowHasNoRectangleButFocusShowsIt) {
  const Window simulator = create_window(root(), 100, 100, 400, 300);
  set_wm_name(simulator, title_);
  // The window is never mapped, so there is no event to wait for; the sync only makes sure that
  // the server knows it and its title.
  XSync(client_, False);

  EXPECT_EQ(window_->get_iracing_window_rect(), std::nullopt);
  window_->focus_iracing();
  // X refuses the focus to a window that is not viewable, so this also proves that the window was
  // mapped first.
  EXPECT_EQ(input_focus(), simulator);
  EXPECT_EQ(window_->get_iracing_window_rect(), (WindowRect{100, 100, 400, 300}));
}

TEST_F(X11DesktopTest, WithoutTheWindowNothingIsSentAndNothingLogged) {
  // Covers the whole 1280x1024 screen, so a click sent anywhere would land on it and be reported.
  const Window other = create_window(root(), 0, 0, 1280, 1024);
  set_wm_name(other, "Other");
  map_and_wait(other);

  EXPECT_EQ(window_->get_iracing_window_rect(), std::nullopt);
  window_->focus_iracing();
  window_->enter_car_mouse([] { return true; });
  EXPECT_TRUE(take_events(other).empty());
  EXPECT_TRUE(sink_.lines().empty());
}

TEST_F(X11DesktopTest, CommandsOnSeveralThreadsShareTheConnections) {
  const Window simulator = create_window(root(), 0, 0, 640, 480);
  set_wm_name(simulator, title_);
  map_and_wait(simulator);
  window_->focus_iracing();
  take_events(simulator);

  // One key per thread: a key pressed twice before its release is one press.
  constexpr int kRounds = 25;
  // Each round mixes key input with a window query, so the two threads use both connections at the
  // same time.
  auto work = [&](std::string key) {
    for (int round = 0; round < kRounds; ++round) {
      window_->press_keys({key}, 0);
      EXPECT_TRUE(window_->get_iracing_window_rect());
    }
  };
  std::thread first(work, "s");
  std::thread second(work, "t");
  first.join();
  second.join();
  int s_events = 0;
  int t_events = 0;
  for (const auto& key : key_events(simulator)) {
    s_events += key.keysym == XK_s;
    t_events += key.keysym == XK_t;
  }
  // Every round gives one press and one release, so 25 rounds make 50 events per key; a lost or
  // merged event would change the count.
  EXPECT_EQ(s_events, 2 * kRounds);
  EXPECT_EQ(t_events, 2 * kRounds);
}

TEST_F(X11DesktopTest, ALostServerFailsEachCallWithoutEndingTheProcess) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "libX11 releases its display lock twice on the lost-connection path, which "
                  "ThreadSanitizer reports inside libX11; this case runs in the other builds";
#endif
  // Closed while the server is still alive, because Xlib by default ends the process when a
  // connection breaks. The null keeps TearDown from closing it again.
  XCloseDisplay(client_);
  client_ = nullptr;
  server_.reset();

  // The service itself throws, while SimulatorWindow turns the same loss into an empty rectangle
  // or a log line.
  EXPECT_THROW(service_->find_window(title_), PlatformError);
  EXPECT_EQ(window_->get_iracing_window_rect(), std::nullopt);
  window_->press_keys({"i"});
  // Exactly one line: the failed press is reported and no second error follows for the release.
  EXPECT_EQ(sink_.lines(), std::vector<std::string>{"ERROR:Plexaro-Controls:Keydown error i: lost "
                                                    "the connection to the X server"});
  EXPECT_EQ(X11WindowService::connect(display_name_), nullptr);
}

}  // namespace

#else

// Gives a build without X11 one test that reports as skipped, so the gap shows in the results.
TEST(X11Desktop, NeedsTheX11Build) {
  GTEST_SKIP() << "built without X11 and XTest";
}

#endif
