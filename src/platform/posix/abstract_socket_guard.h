#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_guard.h"
#include "platform/stop_request.h"

namespace quorvant::platform {

inline constexpr char kAbstractGuardName[] = "QuorvantDaemonMutex";
inline constexpr char kAbstractSupervisorGuardName[] = "QuorvantSupervisorMutex";

// The single-instance guard on Linux: a Unix socket bound to a name in the
// abstract namespace. The name is machine-wide (per network namespace), it is
// released by the kernel when the process ends, and it needs no file that a
// crash could leave behind. The socket also listens: a connection from a
// process of the same user (or root) is a stop request, answered with one
// byte; the connection is then kept open until the process ends, so the
// asker sees when it has.
class AbstractSocketGuard final : public InstanceGuard {
 public:
  explicit AbstractSocketGuard(std::string name = kAbstractGuardName) : name_(std::move(name)) {}
  ~AbstractSocketGuard() override;
  AbstractSocketGuard(const AbstractSocketGuard&) = delete;
  AbstractSocketGuard& operator=(const AbstractSocketGuard&) = delete;

  InstanceCheck check_single_instance() override;
  void listen_for_stop(StopSignal& stop) override;

 private:
  void answer_stop_requests(StopSignal& stop);

  std::string name_;
  int socket_ = -1;
  std::thread listener_;
  std::vector<int> askers_;  // connections held open until the process ends
};

// Asks the holder of the guard `name` to stop and waits up to `patience` for
// its process to end.
StopRequest request_stop_of(const std::string& name, std::chrono::milliseconds patience);

}  // namespace quorvant::platform
