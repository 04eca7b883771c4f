#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "core/backend_api.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/kick_runner.h"
#include "core/logging.h"
#include "core/workers.h"
#include "platform/clock.h"

namespace quorvant::session {

// A finish-lap grace this long or longer ends in a forced kick.
inline constexpr double kGraceLimitMinutes = 2.0;
// An untimed session ends when its driver has been off track for more
// consecutive ticks than this.
inline constexpr std::int64_t kUntimedOffTrackLimit = 60;

// Runs the current driver's session: starts the clock when the car first
// moves, sends a driver who never moves to the back of the queue, ends a timed
// session when its time is up (at once or after the lap in progress) and an
// untimed one when the driver leaves the car. It only decides; every ending is
// a kick sequence started on a worker and never waited for. It keeps its
// state in the daemon state.
class SessionSupervisor {
 public:
  SessionSupervisor(core::DaemonState& state, core::EnvLoader& env, core::BackendApi& backend,
                    core::KickRunner& kicks, core::Workers& workers, platform::Clock& clock,
                    core::Logger daemon_log);

  // Runs once per connected tick, on the main thread, after capture_laps.
  // When it starts the session clock it reads the rig id afresh and replaces
  // `rig_id` with it for the rest of the tick. Starts at most one kick
  // sequence. A failure of that fresh read escapes (the clock then stays
  // unstarted and the next tick tries again).
  void supervise_session(const Json& telemetry, std::string& rig_id);

  // The finish-lap rule, called by the lap capture for every captured lap:
  // during the finish-lap grace it closes the session and, unless a kick
  // sequence runs already, starts kick_and_advance.
  void on_lap_captured(const std::string& rig_id);

 private:
  bool check_clock_start(double speed, double now, std::string& rig_id);
  void start_clock(double now, std::string& rig_id);
  bool check_time_limit(double now, const std::string& rig_id);
  bool check_stop_in_grace(double speed, const std::string& rig_id);
  void check_untimed_session(bool on_track, const std::string& rig_id);
  void warn_unreadable_limit(const std::optional<Json>& unreadable);

  core::DaemonState& state_;
  core::EnvLoader& env_;
  core::BackendApi& backend_;
  core::KickRunner& kicks_;
  core::Workers& workers_;
  platform::Clock& clock_;
  core::Logger log_;
  // The last unreadable time limit warned about (main thread only), so the
  // warning is written once per value, not twenty times a second.
  std::optional<Json> warned_limit_;
};

}  // namespace quorvant::session
