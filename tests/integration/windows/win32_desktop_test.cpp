// The Win32 window service and SendInput against real windows (under Wine,
// on its X display): a window titled like the simulator's is found,
// measured, brought to the front, and receives the key chords and the clicks
// of the enter-car sweep where the sweep aims.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "controls/simulator_window.h"
#include "platform/desktop.h"
#include "recording_log_sink.h"
#include "recording_window.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

constexpr char kNoDesktop[] = "no desktop to make windows on (under Wine: no X display in DISPLAY)";

constexpr wchar_t kTitle[] = L"iRacing.com Simulator";

// Waits up to 5 s until `window` is the foreground window: under Wine the X
// server confirms a focus change after the call returns.
bool becomes_foreground(HWND window) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (GetForegroundWindow() != window) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class Win32DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = make_window_service();
    input_ = make_input_synthesizer();
    window_.emplace(*service_, *input_, clock_, Logger(sink_, kControlsLogger));
  }

  // A recording window, or nullptr where this system has no desktop (Wine
  // without an X display): the test is skipped then.
  std::unique_ptr<RecordingWindow> open(const std::wstring& title, RECT rect) {
    try {
      return std::make_unique<RecordingWindow>(title, rect);
    } catch (const std::runtime_error&) {
      return nullptr;
    }
  }

  std::unique_ptr<WindowService> service_;
  std::unique_ptr<InputSynthesizer> input_;
  // Real time: the focus step's pause lets the window system settle, as on a rig.
  SystemClock clock_;
  RecordingLogSink sink_;
  std::optional<SimulatorWindow> window_;
};

TEST_F(Win32DesktopTest, TheSimulatorWindowIsFoundFocusedAndGetsTheChordsAndTheClicks) {
  auto simulator = open(kTitle, RECT{10, 20, 1001, 420});
  if (!simulator) GTEST_SKIP() << kNoDesktop;
  auto decoy = open(std::wstring(kTitle) + L" ", RECT{0, 0, 300, 300});
  if (!decoy) GTEST_SKIP() << kNoDesktop;
  SetForegroundWindow(decoy->handle());
  ASSERT_TRUE(becomes_foreground(decoy->handle()));

  const auto handle = reinterpret_cast<WindowHandle>(simulator->handle());
  ASSERT_TRUE(service_->available());
  EXPECT_EQ(service_->find_window("iRacing.com Simulator"), handle);
  EXPECT_EQ(service_->window_rect(handle), (ScreenRect{10, 20, 1001, 420}));
  EXPECT_EQ(window_->get_iracing_window_rect(), (WindowRect{10, 20, 991, 400}));

  window_->focus_iracing();
  ASSERT_TRUE(becomes_foreground(simulator->handle()));
  EXPECT_EQ(service_->foreground(), handle);
  // The focus step's Alt press lands on either window, depending on when the
  // window system handles it: not part of what is checked here.
  decoy->take_keys(0, 0ms);
  simulator->take_keys(0, 0ms);

  window_->press_keys({"ctrl", "i"}, 0.4);
  const std::vector<KeyMessage> chord{{true, VK_CONTROL, 0x1D, false},
                                      {true, 'I', 0x17, false},
                                      {false, 'I', 0x17, false},
                                      {false, VK_CONTROL, 0x1D, false}};
  EXPECT_EQ(simulator->take_keys(4, 5s), chord);

  // A key by its virtual-key code; the arrow keys carry the extended flag.
  window_->press_keys({"shift", "186"});
  window_->press_keys({"37"});
  const std::vector<KeyMessage> coded{
      {true, VK_SHIFT, 0x2A, false},  {true, VK_OEM_1, 0x27, false}, {false, VK_OEM_1, 0x27, false},
      {false, VK_SHIFT, 0x2A, false}, {true, VK_LEFT, 0x4B, true},   {false, VK_LEFT, 0x4B, true}};
  EXPECT_EQ(simulator->take_keys(6, 5s), coded);

  int tests = 0;
  window_->enter_car_mouse([&] { return ++tests == 1; });
  std::vector<ClickMessage> expected;
  for (int offset = 220; offset > 75; offset -= 15) expected.push_back({505, 20 + offset});
  for (int offset : {95, 105, 115, 125}) expected.push_back({505, 20 + offset});
  EXPECT_EQ(simulator->take_clicks(expected.size(), 10s), expected);
  EXPECT_EQ(sink_.lines().back(), "INFO:Plexaro-Controls:Car is on track!");
}

TEST_F(Win32DesktopTest, AHiddenWindowHasNoRectangleButFocusShowsIt) {
  auto simulator = open(kTitle, RECT{100, 100, 500, 400});
  if (!simulator) GTEST_SKIP() << kNoDesktop;
  ShowWindow(simulator->handle(), SW_HIDE);

  EXPECT_EQ(window_->get_iracing_window_rect(), std::nullopt);
  window_->focus_iracing();
  EXPECT_TRUE(IsWindowVisible(simulator->handle()));
  EXPECT_EQ(window_->get_iracing_window_rect(), (WindowRect{100, 100, 400, 300}));
}

TEST_F(Win32DesktopTest, WithoutTheWindowNothingIsSentAndNothingLogged) {
  auto other = open(L"Other", RECT{0, 0, 1280, 1024});
  if (!other) GTEST_SKIP() << kNoDesktop;

  EXPECT_EQ(service_->find_window("iRacing.com Simulator"), std::nullopt);
  EXPECT_EQ(window_->get_iracing_window_rect(), std::nullopt);
  window_->focus_iracing();
  window_->enter_car_mouse([] { return true; });
  EXPECT_TRUE(other->take_clicks(1, 300ms).empty());
  EXPECT_TRUE(other->take_keys(1, 0ms).empty());
  EXPECT_TRUE(sink_.lines().empty());
}

}  // namespace
