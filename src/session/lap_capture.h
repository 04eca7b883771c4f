#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "core/backend_api.h"
#include "core/daemon_state.h"
#include "core/lap_time_watch.h"
#include "core/logging.h"
#include "core/snapshot.h"
#include "core/workers.h"
#include "platform/clock.h"
#include "session/lap_record.h"
#include "session/session_supervisor.h"

namespace quorvant::session {

// The lap capture stage of the main loop: notices every lap the car completes,
// waits for its time (core::step_lap_time), judges it against the best laps, publishes the lap
// record, posts the lap and lets the supervisor apply its finish-lap rule.
class LapCapture {
 public:
  LapCapture(core::DaemonState& state, core::BackendApi& backend, SessionSupervisor& supervisor,
             core::Workers& workers, platform::Clock& clock, core::Logger daemon_log);

  // Runs once per connected tick, on the main thread, before
  // supervise_session. `telemetry` and `raw` are the tick's stored snapshot;
  // `rig_id` may be empty (the lap is then not posted). `last_seen_lap` is the
  // loop's own memory of the lap number: read and replaced by this tick's.
  void capture_laps(const Json& telemetry, const core::RawVariableMap& raw,
                    const std::string& rig_id, std::optional<std::int64_t>& last_seen_lap);

 private:
  struct TickOutcome;
  TickOutcome advance_capture(std::int64_t lap_number, double last_lap_time,
                              const std::optional<std::int64_t>& last_seen_lap,
                              const LapPlace& place, double now);
  void publish(const CompletedLap& lap, const std::string& rig_id);

  core::DaemonState& state_;
  core::BackendApi& backend_;
  SessionSupervisor& supervisor_;
  core::Workers& workers_;
  platform::Clock& clock_;
  core::Logger log_;
};

}  // namespace quorvant::session
