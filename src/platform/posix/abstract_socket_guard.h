#pragma once

#include <string>

#include "platform/instance_guard.h"

// The single-instance guard on Linux: a Unix socket bound to a name in the
// abstract namespace. The name is machine-wide (per network namespace), it is
// released by the kernel when the process ends, and it needs no file that a
// crash could leave behind.
class AbstractSocketGuard final : public InstanceGuard {
 public:
  explicit AbstractSocketGuard(std::string name = "QuorvantDaemonMutex") : name_(std::move(name)) {}
  ~AbstractSocketGuard() override;

  InstanceCheck check_single_instance() override;

 private:
  std::string name_;
  int socket_ = -1;
};
