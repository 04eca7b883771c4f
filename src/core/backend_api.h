#pragma once

#include <string>

#include "base/json.h"

namespace quorvant::core {

// Every request the daemon sends to the backend API. A rig id passed here is
// never empty: callers test it first. Runs on the caller's (worker) thread,
// waits for the answer and never retries.
class BackendApi {
 public:
  virtual ~BackendApi() = default;

  // POST /telemetry. Every failure is dropped silently.
  virtual void post_telemetry(const std::string& rig_id, const Json& telemetry) = 0;

  // POST /laps with the lap payload. Logs its outcome.
  virtual void post_lap(const std::string& rig_id, const Json& lap_payload) = 0;

  // POST /session/{event} ("start" or "end"). Logs its outcome.
  virtual void post_session_event(const std::string& event, const std::string& rig_id) = 0;

  // POST /session/advance. Logs its outcome.
  virtual void post_session_advance(const std::string& rig_id) = 0;

  // POST /session/missed. Logs its outcome.
  virtual void post_session_missed(const std::string& rig_id) = 0;

  // GET /session/status?rig_id=..&track=..&car=..: the session status answer,
  // a JSON object. Throws std::runtime_error with a one-line text on failure.
  virtual Json get_session_status(const std::string& rig_id, const std::string& track_name,
                                  const std::string& car_name) = 0;
};

}  // namespace quorvant::core
