#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>

namespace quorvant::platform {

namespace {

// How long a closing console, a log-off or a shutdown waits for the daemon to
// leave: Windows ends the process when the handler returns.
constexpr DWORD kLeaveTime = 5000;

// The console calls its control handlers on a thread of its own with no
// context argument, so the signal to raise must sit where the handler finds
// it. Set once, before any other thread starts.
std::atomic<StopSignal*>& installed_signal() {
  static std::atomic<StopSignal*> signal{nullptr};
  return signal;
}

BOOL WINAPI on_console_control(DWORD event) {
  StopSignal* stop = installed_signal().load();
  if (stop == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stop->raise();  // a plain thread: locking the signal's mutex is safe here
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stop->raise();
      Sleep(kLeaveTime);  // the process ends meanwhile, once its shutdown line is out
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void install_interrupt_handler(StopSignal& stop) {
  installed_signal().store(&stop);
  // A process started in a new process group begins with Ctrl+C ignored; take it back.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(on_console_control, TRUE);
}

}  // namespace quorvant::platform
