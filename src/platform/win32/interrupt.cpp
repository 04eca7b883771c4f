#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>

namespace {

// The console calls its control handlers on a thread of its own with no
// context argument, so the signal to raise must sit where the handler finds
// it. Set once, before any other thread starts.
std::atomic<StopSignal*>& installed_signal() {
  static std::atomic<StopSignal*> signal{nullptr};
  return signal;
}

BOOL WINAPI on_console_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // close, log-off: default
  StopSignal* stop = installed_signal().load();
  if (stop == nullptr) return FALSE;
  stop->raise();  // a plain thread: locking the signal's mutex is safe here
  return TRUE;
}

}  // namespace

void install_interrupt_handler(StopSignal& stop) {
  installed_signal().store(&stop);
  // A process started in a new process group begins with Ctrl+C ignored; take it back.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(on_console_control, TRUE);
}
