#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/instance_guard.h"
#include "platform/stop_request.h"

namespace quorvant::platform {

inline constexpr char kMutexGuardName[] = "Global\\QuorvantDaemonMutex";
inline constexpr char kStopEventName[] = "Global\\QuorvantDaemonStop";
inline constexpr char kSupervisorMutexName[] = "Global\\QuorvantSupervisorMutex";
inline constexpr char kSupervisorStopEventName[] = "Global\\QuorvantSupervisorStop";

// The single-instance guard on Windows: the named mutex
// "Global\QuorvantDaemonMutex". "Global\" puts it in the machine-wide
// namespace, seen from every log-on session; the system releases it when the
// process ends. The holder also creates the named event
// "Global\QuorvantDaemonStop": setting it is a stop request.
class MutexInstanceGuard final : public InstanceGuard {
 public:
  explicit MutexInstanceGuard(std::string name = kMutexGuardName,
                              std::string stop_name = kStopEventName)
      : name_(std::move(name)), stop_name_(std::move(stop_name)) {}
  ~MutexInstanceGuard() override;
  MutexInstanceGuard(const MutexInstanceGuard&) = delete;
  MutexInstanceGuard& operator=(const MutexInstanceGuard&) = delete;

  // CreateMutexW (no security attributes, not owned). ERROR_ALREADY_EXISTS
  // gives already_running and drops the handle; a null handle gives
  // null_handle; no_guard only when the name cannot be put to the system.
  // Once held, the stop event is created (a failure leaves the daemon
  // without stop requests, nothing else).
  InstanceCheck check_single_instance() override;

  // A thread waits on the stop event and raises `stop` when it is set.
  void listen_for_stop(StopSignal& stop) override;

 private:
  void create_stop_event();

  std::string name_;
  std::string stop_name_;
  void* handle_ = nullptr;      // HANDLE of the mutex, kept while the object lives
  void* stop_event_ = nullptr;  // HANDLE of the stop event
  void* quit_event_ = nullptr;  // HANDLE that ends the listener when the object goes
  std::thread listener_;
};

// Sets the stop event `stop_name` and waits up to `patience` until the mutex
// `name` is gone with its holder's process.
StopRequest request_stop_of(const std::string& name, const std::string& stop_name,
                            std::chrono::milliseconds patience);

}  // namespace quorvant::platform
