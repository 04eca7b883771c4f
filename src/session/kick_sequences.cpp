/*
 * Takes the driver out of the car step by step, then reports to the backend and forces a session
 * sync. Both sequences share one frame: a guard object holds the claim the starter made, commands
 * and backend calls go through run_step, and sleeps separate the hardware commands from what
 * follows. Only the advance sequence polls snapshots until the car stops. The backend steps need a
 * rig id and come after the exit command.
 */
#include "session/kick_sequences.h"

#include <fmt/format.h>

#include <exception>

#include "session/car_motion.h"

namespace quorvant::session {

namespace {

// Clears the flags a starter set when the sequence ends, however it ends. Both
// in one hold: a starter that claims the kick in between must never have its
// own missed_session_in_progress cleared by this sequence.
class FlagsClearedAtEnd {
 public:
  FlagsClearedAtEnd(core::DaemonState& state, core::KickSequence sequence)
      : state_(state), sequence_(sequence) {}
  // A copy would release the same claim a second time, perhaps after another starter had taken it.
  FlagsClearedAtEnd(const FlagsClearedAtEnd&) = delete;
  FlagsClearedAtEnd& operator=(const FlagsClearedAtEnd&) = delete;
  ~FlagsClearedAtEnd() { core::release_kick_claim(state_, sequence_); }

 private:
  core::DaemonState& state_;
  core::KickSequence sequence_;
};

// Off track counts as stopped whatever the speed. A snapshot without telemetry does too, so a lost
// connection does not hold the kick until the looks run out.
bool car_is_stopped(const core::Snapshot& snapshot) {
  if (!snapshot.telemetry) return true;  // disconnected: reads as speed 0
  return telemetry_speed(*snapshot.telemetry) < kMovingSpeed ||
         !telemetry_on_track(*snapshot.telemetry);
}

}  // namespace

KickSequences::KickSequences(core::DaemonState& state, core::SnapshotStore& snapshots,
                             core::HardwareCommands& commands, core::BackendApi& backend,
                             core::SessionSyncer& syncer, platform::Clock& clock,
                             core::Logger daemon_log)
    : state_(state),
      snapshots_(snapshots),
      commands_(commands),
      backend_(backend),
      syncer_(syncer),
      clock_(clock),
      log_(std::move(daemon_log)) {}

void KickSequences::kick_and_advance(const std::string& rig_id) {
  // Declared first so that it is destroyed last: the claim stays held through the steps below and
  // is also released on the early return.
  const FlagsClearedAtEnd flags(state_, core::KickSequence::advance);
  log_.info("[KICK] Starting kick sequence. Toggling ignition to force coasting...");
  run_step("toggle_ignition", [&] { commands_.execute("toggle_ignition"); });
  clock_.sleep(kIgnitionPauseSeconds);
  wait_for_car_to_stop();
  log_.info("[KICK] Car is stopped or off track. Safe to exit completely.");
  run_step("exit_car", [&] { commands_.execute("exit_car"); });
  clock_.sleep(kExitPauseSeconds);
  log_.info("[KICK] Car exited to Garage. Now ending session and advancing queue.");
  if (rig_id.empty()) return;
  run_step("end", [&] { backend_.post_session_event("end", rig_id); });
  run_step("advance", [&] { backend_.post_session_advance(rig_id); });
  run_step("sync", [&] { syncer_.sync_active_session(rig_id, core::SyncMode::forced); });
}

void KickSequences::kick_and_miss_session(const std::string& rig_id) {
  const FlagsClearedAtEnd flags(state_, core::KickSequence::miss_session);
  run_step("toggle_ignition", [&] { commands_.execute("toggle_ignition"); });
  clock_.sleep(kIgnitionPauseSeconds);
  run_step("exit_car", [&] { commands_.execute("exit_car"); });
  clock_.sleep(kExitPauseSeconds);
  if (rig_id.empty()) return;
  run_step("missed", [&] { backend_.post_session_missed(rig_id); });
  run_step("sync", [&] { syncer_.sync_active_session(rig_id, core::SyncMode::forced); });
}

// Up to 60 looks, 0.5 s apart; a car still moving after the last one is
// exited all the same.
void KickSequences::wait_for_car_to_stop() {
  // 60 looks with 0.5 s after each give a wait of about 30 s at most. Looking before sleeping
  // means a car already standing costs no wait.
  for (int look = 0; look < kStopWaitLooks; ++look) {
    if (car_is_stopped(snapshots_.get_snapshot())) return;
    clock_.sleep(kStopWaitIntervalSeconds);
  }
}

// Swallows whatever the step throws, so a failed ignition toggle still leads to the exit and a
// failed "end" still to "advance".
void KickSequences::run_step(std::string_view name, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    log_.error(fmt::format("[KICK] Step {} failed: {}", name, e.what()));
  } catch (...) {
    log_.error(fmt::format("[KICK] Step {} failed", name));
  }
}

}  // namespace quorvant::session
