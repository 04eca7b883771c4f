/*
 * Sends real console control events to the test's own process and waits for the installed
 * StopSignal to be raised.
 */
#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "console_win32.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

TEST(InterruptWindows, CtrlCAndCtrlBreakRaiseTheStopSignal) {
  if (!use_own_console()) GTEST_SKIP() << "no console to send control events through";
  // The handler keeps pointing at the last installed signal: these outlive the test.
  static StopSignal stop;
  static StopSignal second;
  install_interrupt_handler(stop);
  ASSERT_FALSE(stop.raised());
  // Group 0 reaches all processes on the console, hence the console of its own. Windows runs the
  // handler on another thread, so the test waits.
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_TRUE(stop.wait_for(10.0)) << "Ctrl+C did not raise the signal";

  install_interrupt_handler(second);
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    GTEST_SKIP() << "this console cannot send Ctrl+Break (Wine sends only Ctrl+C)";
  }
  EXPECT_TRUE(second.wait_for(10.0)) << "Ctrl+Break did not raise the signal";
}

}  // namespace
