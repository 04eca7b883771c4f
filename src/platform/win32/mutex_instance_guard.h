#pragma once

#include <string>

#include "platform/instance_guard.h"

// The single-instance guard on Windows: the named mutex
// "Global\QuorvantDaemonMutex". "Global\" puts it in the machine-wide
// namespace, seen from every log-on session; the system releases it when the
// process ends.
class MutexInstanceGuard final : public InstanceGuard {
 public:
  explicit MutexInstanceGuard(std::string name = "Global\\QuorvantDaemonMutex")
      : name_(std::move(name)) {}
  ~MutexInstanceGuard() override;
  MutexInstanceGuard(const MutexInstanceGuard&) = delete;
  MutexInstanceGuard& operator=(const MutexInstanceGuard&) = delete;

  // CreateMutexW (no security attributes, not owned). ERROR_ALREADY_EXISTS
  // gives already_running and drops the handle; a null handle gives
  // null_handle; no_guard only when the name cannot be put to the system.
  InstanceCheck check_single_instance() override;

 private:
  std::string name_;
  void* handle_ = nullptr;  // HANDLE, kept while the object lives
};
