#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "backend_emulator/driver_queue.h"
#include "base/json.h"
#include "platform/clock.h"

namespace quorvant::backend_emulator {

// One request as the emulator's router sees it.
struct BackendRequest {
  std::string method;
  std::string target;         // path and query string, as sent
  std::string rig_id_header;  // "x-rig-id", empty when absent
  std::string body;
};

// The emulator's answer: a status and a JSON body.
struct BackendAnswer {
  unsigned status = 200;
  Json body;
};

// A stand-in for the backend API: the daemon's requests under /api/daemon
// work on a driver queue, and a small admin API under /admin lets tests and
// the demo add drivers and see everything received. Thread-safe.
class BackendEmulator {
 public:
  explicit BackendEmulator(platform::Clock& clock) : clock_(clock), queue_(clock) {}

  // Answers one request.
  BackendAnswer handle(const BackendRequest& request);

 private:
  BackendAnswer route(const std::string& method, const std::string& path, const Json& query,
                      const BackendRequest& request);
  BackendAnswer add_drivers(const Json& body);
  BackendAnswer lap(const Json& body);
  Json admin_state() const;
  void log_request(const BackendRequest& request, const std::string& path, const Json& query,
                   const Json& body, const std::string& rig_id);

  platform::Clock& clock_;
  std::mutex lock_;
  DriverQueue queue_;
  std::deque<Json> requests_;  // the newest kRequestLogSize requests
  std::vector<Json> laps_;
  long long telemetry_count_ = 0;
  Json last_telemetry_ = nullptr;
  long long request_count_ = 0;
};

}  // namespace quorvant::backend_emulator
