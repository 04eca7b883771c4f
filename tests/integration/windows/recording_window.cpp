/*
 * Runs a window on its own thread and collects the key and left-button messages that reach it. The
 * constructor starts the thread and blocks until the window exists or has failed; the window
 * procedure then appends to two lists, and the take functions wait on them from the caller's
 * thread. One mutex guards the lists and the creation result, and one condition variable signals
 * both.
 */
#include "recording_window.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr wchar_t kClassName[] = L"QuorvantRecordingWindow";

void register_class() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = DefWindowProcW;  // replaced per window once it knows its object
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kClassName;
  RegisterClassExW(&type);  // a second registration fails harmlessly
}

}  // namespace

RecordingWindow::RecordingWindow(const std::wstring& title, RECT rect) {
  register_class();
  thread_ = std::thread([this, title, rect] { pump(title, rect); });
  std::unique_lock lock(mutex_);
  // created_ is set on failure as well, so this wait ends either way and window_ tells the two
  // cases apart.
  arrived_.wait(lock, [this] { return created_; });
  if (window_ == nullptr) {
    lock.unlock();
    // Destroying a joinable std::thread ends the process, and the destructor does not run after a
    // throw, so the thread is joined first.
    thread_.join();
    throw std::runtime_error("cannot create a window: Windows error " + std::to_string(error_));
  }
}

RecordingWindow::~RecordingWindow() {
  // Only the thread that made a window may destroy it, so the close is posted. The default
  // procedure answers WM_CLOSE by destroying the window, WM_DESTROY posts the quit message,
  // GetMessageW returns 0 and the join can finish.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void RecordingWindow::pump(const std::wstring& title, RECT rect) {
  const HWND window =
      CreateWindowExW(0, kClassName, title.c_str(), WS_POPUP | WS_VISIBLE, rect.left, rect.top,
                      rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                      GetModuleHandleW(nullptr), nullptr);
  {
    std::lock_guard lock(mutex_);
    window_ = window;
    error_ = GetLastError();
    created_ = true;
  }
  arrived_.notify_all();
  if (window == nullptr) return;
  // The object pointer is stored before the procedure is swapped in, so the procedure finds it
  // from its first message on.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingWindow::procedure));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK RecordingWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      if (self != nullptr) self->record(message, w, l);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  // Keys go on to the default procedure too, so Alt does not open a menu loop
  // of ours but behaves as it would for the simulator.
  return DefWindowProcW(window, message, w, l);
}

void RecordingWindow::record(UINT message, WPARAM w, LPARAM l) {
  {
    std::lock_guard lock(mutex_);
    if (message == WM_LBUTTONDOWN || message == WM_NCLBUTTONDOWN) {
      // The casts to short keep the sign, since coordinates left of or above the origin are
      // negative: a low word of 0xFFF6 is -10, not 65526.
      POINT point{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      if (message == WM_LBUTTONDOWN) ClientToScreen(window_, &point);  // NC gives screen points
      clicks_.push_back({point.x, point.y});
    } else {
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      const auto bits = static_cast<unsigned long>(l);
      // Bits 16 to 23 of the parameter hold the scan code and bit 24 the extended flag:
      // 0x014B0001, a left arrow press, gives 0x4B and true.
      keys_.push_back({down, static_cast<UINT>(w), (bits >> 16) & 0xFF, ((bits >> 24) & 1) != 0});
    }
  }
  arrived_.notify_all();
}

std::vector<KeyMessage> RecordingWindow::take_keys(std::size_t count,
                                                   std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A timeout is no error: the caller gets whatever has arrived, perhaps nothing. A count of 0
  // returns at once, which serves to empty the list.
  arrived_.wait_for(lock, timeout, [&] { return keys_.size() >= count; });
  return std::exchange(keys_, {});
}

std::vector<ClickMessage> RecordingWindow::take_clicks(std::size_t count,
                                                       std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, timeout, [&] { return clicks_.size() >= count; });
  return std::exchange(clicks_, {});
}
