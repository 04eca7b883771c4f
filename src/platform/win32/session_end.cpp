#include "platform/session_end.h"

#include <windows.h>

#include <thread>

namespace quorvant::platform {

namespace {

// How long the end of the session waits for the daemon to leave; the process
// ends by itself meanwhile, once its shutdown line is out.
constexpr DWORD kLeaveTime = 5000;

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 0;
  }
  if (message == WM_QUERYENDSESSION) return TRUE;
  if (message == WM_ENDSESSION) {
    auto* stop = reinterpret_cast<StopSignal*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (w != FALSE && stop != nullptr) {
      stop->raise();
      Sleep(kLeaveTime);
    }
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

void run_hidden_window(StopSignal& stop) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = on_message;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"QuorvantDaemonSessionEnd";
  RegisterClassW(&window_class);
  // A top-level window that is never shown: message-only windows do not get
  // the session's broadcasts.
  const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"Quorvant Daemon", 0, 0, 0, 0,
                                      0, nullptr, nullptr, instance, &stop);
  if (window == nullptr) return;  // no desktop: the daemon runs on without it
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

void watch_for_session_end(StopSignal& stop) {
  std::thread([&stop] { run_hidden_window(stop); }).detach();
}

}  // namespace quorvant::platform
