#include "platform/win32/mutex_instance_guard.h"

#include <windows.h>

#include <exception>

#include "platform/win32/wide_text.h"

namespace quorvant::platform {

MutexInstanceGuard::~MutexInstanceGuard() {
  // The daemon keeps its guard until the process ends; tests drop theirs.
  if (listener_.joinable()) {
    SetEvent(quit_event_);
    listener_.join();
  }
  for (HANDLE handle : {handle_, stop_event_, quit_event_}) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

InstanceCheck MutexInstanceGuard::check_single_instance() {
  std::wstring name;
  try {
    name = utf8_to_wide(name_);
  } catch (const std::exception&) {
    return InstanceCheck::no_guard;
  }
  HANDLE handle = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    if (handle != nullptr) CloseHandle(handle);
    return InstanceCheck::already_running;
  }
  if (handle == nullptr) return InstanceCheck::null_handle;
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = handle;
  create_stop_event();
  return InstanceCheck::held;
}

void MutexInstanceGuard::create_stop_event() {
  if (stop_event_ != nullptr) return;
  try {
    // Manual reset: a request made before anyone waits stays set.
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, utf8_to_wide(stop_name_).c_str());
  } catch (const std::exception&) {
    stop_event_ = nullptr;
  }
}

void MutexInstanceGuard::listen_for_stop(StopSignal& stop) {
  if (stop_event_ == nullptr || listener_.joinable()) return;
  quit_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (quit_event_ == nullptr) return;
  listener_ = std::thread([this, &stop] {
    const HANDLE events[] = {stop_event_, quit_event_};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) stop.raise();
  });
}

StopRequest request_stop_of(const std::string& name, const std::string& stop_name,
                            std::chrono::milliseconds patience) {
  std::wstring mutex_name;
  std::wstring event_name;
  try {
    mutex_name = utf8_to_wide(name);
    event_name = utf8_to_wide(stop_name);
  } catch (const std::exception&) {
    return StopRequest::refused;
  }
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name.c_str());
  if (event == nullptr) {
    return GetLastError() == ERROR_ACCESS_DENIED ? StopRequest::refused : StopRequest::not_running;
  }
  const bool set = SetEvent(event) != 0;
  CloseHandle(event);
  if (!set) return StopRequest::refused;
  // The mutex's name goes when the last handle to it closes: the daemon's,
  // when its process ends.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str());
    if (mutex == nullptr && GetLastError() == ERROR_FILE_NOT_FOUND) return StopRequest::stopped;
    if (mutex != nullptr) CloseHandle(mutex);
    if (std::chrono::steady_clock::now() >= deadline) return StopRequest::still_running;
    Sleep(50);
  }
}

}  // namespace quorvant::platform
