#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/backend_api.h"
#include "core/daemon_state.h"
#include "core/hardware_commands.h"
#include "core/kick_runner.h"
#include "core/logging.h"
#include "core/session_syncer.h"
#include "core/snapshot.h"
#include "platform/clock.h"

namespace quorvant::session {

// Pause after "toggle_ignition", so the car loses power and coasts.
inline constexpr double kIgnitionPauseSeconds = 1.0;
// The wait for the car to stop: at most this many looks, this far apart.
inline constexpr int kStopWaitLooks = 60;
inline constexpr double kStopWaitIntervalSeconds = 0.5;
// Pause after "exit_car", while the simulator leaves for the garage.
inline constexpr double kExitPauseSeconds = 3.0;

// The two kick sequences: take the driver out of the car, then settle the
// session with the backend and load what comes next with a forced sync. Each
// runs to its end on the calling thread; no step stops it, and the flags its
// starter set are cleared as its very last step in every case.
class KickSequences final : public core::KickRunner {
 public:
  KickSequences(core::DaemonState& state, core::SnapshotStore& snapshots,
                core::HardwareCommands& commands, core::BackendApi& backend,
                core::SessionSyncer& syncer, platform::Clock& clock, core::Logger daemon_log);

  // Ignition off, wait for the car to stop, exit the car; then with a rig id
  // "end", "advance" and a forced sync. Clears kick_in_progress last.
  void kick_and_advance(const std::string& rig_id) override;

  // Ignition off, exit the car (the car never moved); then with a rig id
  // "missed" and a forced sync. Clears kick_in_progress, then
  // missed_session_in_progress, last.
  void kick_and_miss_session(const std::string& rig_id) override;

 private:
  void wait_for_car_to_stop();
  // Runs one step; an unexpected failure is logged and the sequence goes on.
  void run_step(std::string_view name, const std::function<void()>& step);

  core::DaemonState& state_;
  core::SnapshotStore& snapshots_;
  core::HardwareCommands& commands_;
  core::BackendApi& backend_;
  core::SessionSyncer& syncer_;
  platform::Clock& clock_;
  core::Logger log_;
};

}  // namespace quorvant::session
