#pragma once

#include <optional>

#include "base/json.h"

namespace quorvant::session {

// The backend's session status answer, read and checked whole before any of
// it is applied. Times are already moved into the local clock.
struct SessionStatusReply {
  bool has_active_session = false;  // "has_active_session" by its truth value
  // The fields below are read only for an active session.
  Json session_id = nullptr;             // as received; null when absent
  Json session_limits = Json::object();  // exactly the three limit fields
  std::optional<double> activated_at;    // none when absent, null or ""
  std::optional<double> started_at;      // none when absent, null or ""
  double personal_best = 0.0;            // seconds; 0.0 means none
};

// Reads `reply` with the local wall-clock time `now`. The clock offset is
// `now` minus "server_time" (0 without one) and is added to "activated_at" and
// "started_at". Throws std::runtime_error (one line) when the reply is not an
// object or a field has the wrong kind: a date that is not a string or cannot
// be read, "session_limits" that is not an object, or "personal_best_ms" that
// is neither a number nor null.
SessionStatusReply read_session_status_reply(const Json& reply, double now);

}  // namespace quorvant::session
