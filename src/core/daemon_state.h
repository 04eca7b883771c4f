#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "base/json.h"

namespace quorvant::core {

// The simulator window's outer rectangle in screen pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};

// Every field of the daemon state with its initial value. Times are wall-clock
// seconds since the epoch; 0 means "not set" (and is written to JSON as the
// integer 0, as it was before anything was stored).
struct DaemonFields {
  bool connected = false;
  bool session_active = false;
  bool session_timer_started = false;
  double session_start_time = 0;
  double session_enter_time = 0;
  Json session_limits = Json::object();  // the session limits record, or {}
  Json session_id = nullptr;             // the backend's id as received
  bool kick_pending = false;
  double kick_pending_time = 0;
  bool kick_in_progress = false;
  bool missed_session_in_progress = false;
  double command_active = 0;  // start of a running enter_car, 0 while none runs
  std::optional<WindowRect> iracing_window;
  Json last_lap_completed = nullptr;  // the lap record, or null
  std::int64_t session_laps_completed = 0;
  double best_session_lap = 0;
  double global_personal_best = 0;
  std::optional<std::int64_t> pending_lap_capture;
  std::int64_t pending_lap_wait = 0;
  double prev_last_lap_time = 0;
  std::int64_t off_track_ticks = 0;
};

// `daemon_state`: the one record that the main loop, the server thread and the
// workers share, behind one lock. The lock is held for single accesses and the
// short compound steps below, never across a sleep, a network request, a
// thread start or a call into another component.
class DaemonState {
 public:
  // Runs `step` with the fields under one hold of the state lock and returns
  // its result. `step` must only read and write fields.
  template <class Step>
  auto with(Step&& step) {
    std::lock_guard lock(mutex_);
    return step(fields_);
  }

  // A copy of every field, taken in one hold.
  DaemonFields read() const {
    std::lock_guard lock(mutex_);
    return fields_;
  }

  // The claim of a kick sequence: sets kick_in_progress and returns true if it
  // was false; otherwise changes nothing and returns false.
  bool try_claim_kick() {
    return with([](DaemonFields& f) { return !std::exchange(f.kick_in_progress, true); });
  }

 private:
  mutable std::mutex mutex_;
  DaemonFields fields_;
};

}  // namespace quorvant::core
