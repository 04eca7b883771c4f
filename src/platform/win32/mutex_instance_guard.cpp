#include "platform/win32/mutex_instance_guard.h"

#include <windows.h>

#include <exception>

#include "platform/win32/wide_text.h"

MutexInstanceGuard::~MutexInstanceGuard() {
  // The daemon keeps its guard until the process ends; tests drop theirs.
  if (handle_ != nullptr) CloseHandle(handle_);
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
  return InstanceCheck::held;
}
