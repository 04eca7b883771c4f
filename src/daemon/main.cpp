/*
 * Runs the daemon's main loop behind the single-instance guard. Each pass refreshes settings,
 * checks the connection, reads one snapshot and publishes it, and then hands that same reading to
 * lap capture, session supervision and the recorder. Other threads follow the loop through the
 * shared DaemonState and SnapshotStore, while backend posts and syncs go to workers so that the
 * loop does not wait for them. An exception in a pass ends that pass only.
 */
#include "daemon/main.h"

#include <cmath>
#include <exception>
#include <functional>
#include <utility>

#include "controls/controls.h"
#include "controls/simulator_window.h"
#include "core/backend_api.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/metrics.h"
#include "core/session_syncer.h"
#include "core/snapshot.h"
#include "core/workers.h"
#include "daemon/recorded_state.h"
#include "platform/clock.h"
#include "platform/instance_guard.h"
#include "platform/simulator.h"
#include "recording/recorder.h"
#include "session/lap_capture.h"
#include "session/session_supervisor.h"
#include "telemetry/read_snapshot.h"

namespace quorvant::daemon {

namespace {

constexpr double kTickSleep = 0.05;
constexpr double kIdleSleep = 1.0;
constexpr double kErrorPause = 2.0;
// These two count passes that got as far as publishing a snapshot, not seconds: with 0.05 s of
// sleep each, 10 passes take at least about half a second and 50 about 2.5.
constexpr std::int64_t kTelemetryEvery = 10;
constexpr std::int64_t kSyncEvery = 50;

recording::CaptureTime capture_time(platform::Clock& clock) {
  return {clock.monotonic_ns(), std::llround(clock.now() * 1e9)};
}

// Runs its step when told or, at the latest, when it goes (an error left).
class StepAtLatestOnExit {
 public:
  explicit StepAtLatestOnExit(std::function<void()> step) : step_(std::move(step)) {}
  StepAtLatestOnExit(const StepAtLatestOnExit&) = delete;
  StepAtLatestOnExit& operator=(const StepAtLatestOnExit&) = delete;
  ~StepAtLatestOnExit() { now(); }
  void now() {
    // Emptying step_ before the call makes the step run once at most: after an explicit now(), the
    // destructor finds nothing left to do.
    if (auto step = std::exchange(step_, nullptr)) step();
  }

 private:
  std::function<void()> step_;
};

}  // namespace

MainLoop::MainLoop(MainLoopParts parts) : p_(std::move(parts)) {}

MainLoop::~MainLoop() = default;

void MainLoop::run() {
  while (tick()) {
  }
  p_.log.info("Shutting down daemon...");
}

bool MainLoop::tick() {
  if (p_.stop.raised()) return false;
  double pause = 0;
  try {
    pause = pass();
  } catch (const std::exception& error) {
    core::metrics().loop_errors.add();
    p_.log.error(std::string("Telemetry loop error: ") + error.what());
    pause = kErrorPause;
  }
  // Beats after a failed pass too, and before the sleep, so an error and its pause follow a beat
  // like any other pass.
  if (beat_) beat_();
  return p_.clock.sleep_unless_stopped(pause, p_.stop);
}

double MainLoop::pass() {
  const std::int64_t started_ns = p_.clock.monotonic_ns();
  std::string rig_id = p_.env.load_env().value_or("");
  p_.controls.check_updates();
  // The rig id and key bindings are refreshed above this return, so changes to them are picked up
  // even while no simulator is available.
  if (!p_.simulator.available()) return kIdleSleep;
  const Link link = keep_connection();
  if (link == Link::down) return kIdleSleep;

  // On the pass that connects, `connected` is set once the first snapshot is
  // stored (or when its read fails), so a reader that finds the connection
  // finds its telemetry too.
  StepAtLatestOnExit connecting(
      link == Link::made ? std::function<void()>([this] { mark_connected(); }) : nullptr);
  const auto bindings = p_.controls.bindings();
  telemetry::SnapshotReading reading = snapshot_reader_.read(*interface_, bindings->written());
  // Taken right after the read, because the frame is recorded only at the end of the pass and
  // should carry the time of its data.
  const recording::CaptureTime captured =
      recorder_ ? capture_time(p_.clock) : recording::CaptureTime{};
  // Added before the record becomes const and shared. The number is that of the lap under way: 4
  // completed laps give 5, and no active session gives 0.
  reading.telemetry["session_lap_num"] = p_.state.with([](core::DaemonFields& f) {
    core::metrics().session_active.set(f.session_active ? 1 : 0);
    return f.session_active ? f.session_laps_completed + 1 : std::int64_t{0};
  });
  auto telemetry = std::make_shared<const Json>(std::move(reading.telemetry));
  p_.snapshot.set_snapshot(core::Snapshot{telemetry, reading.raw});
  connecting.now();

  const auto window = p_.window.get_iracing_window_rect();
  p_.state.with([&](core::DaemonFields& f) { f.iracing_window = window; });
  // Counted before the requests are considered, so the first telemetry post falls on the 10th
  // counted pass, not the first.
  ++loop_count_;

  start_periodic_requests(rig_id, telemetry);
  p_.laps.capture_laps(*telemetry, *reading.raw, rig_id, last_seen_lap_);
  p_.supervisor.supervise_session(*telemetry, rig_id);
  // An exception from a stage above skips both the recording and the tick metric for this pass.
  if (recorder_) record_frame(captured);
  core::metrics().tick_done(p_.clock.monotonic_ns() - started_ns);
  return kTickSleep;
}

void MainLoop::record_frame(const recording::CaptureTime& captured) {
  try {
    auto state = std::make_shared<const std::string>(
        recorded_state_json(p_.state.read(), static_cast<double>(captured.wall_ns) / 1e9));
    recorder_->record_frame({captured, interface_->capture(), std::move(state)});
  } catch (const std::exception&) {
    // Out of memory, at worst: the frame is not recorded, the tick goes on.
  }
}

void MainLoop::record_connection_change(bool connected) {
  if (!recorder_) return;
  try {
    recorder_->record_marker(capture_time(p_.clock),
                             connected ? recording::MarkerKind::simulator_reconnected
                                       : recording::MarkerKind::simulator_disconnected);
  } catch (const std::exception&) {
    // As for a frame: the recording misses it, the loop goes on.
  }
}

MainLoop::Link MainLoop::keep_connection() {
  // A failed startup while not connected keeps this object for the next try; only a lost
  // connection drops it, and the next pass then creates a new one.
  if (!interface_) interface_ = p_.simulator.create();
  // Called on every pass, also when already connected, so its failure is how a lost simulator is
  // noticed.
  if (interface_->startup()) {
    if (p_.state.with([](core::DaemonFields& f) { return f.connected; })) return Link::kept;
    core::metrics().simulator_found();
    p_.log.info("Connected to iRacing Memory Block.");
    record_connection_change(true);
    return Link::made;
  }
  const bool was_connected = p_.state.with([](core::DaemonFields& f) {
    const bool was = f.connected;
    // Must come before the next line, which clears the session_active value passed here.
    if (was) core::metrics().simulator_lost(f.session_active);
    if (was) f.connected = false, f.session_active = false;
    return was;
  });
  if (was_connected) {
    p_.log.warning("Disconnected from iRacing.");
    record_connection_change(false);
    // Follows the clearing of `connected`, so the flag is already down when readers first get the
    // empty snapshot.
    p_.snapshot.set_snapshot(core::Snapshot{});
    interface_->shutdown();
    interface_.reset();
  }
  return Link::down;
}

void MainLoop::mark_connected() {
  p_.state.with([](core::DaemonFields& f) { f.connected = true; });
}

void MainLoop::start_periodic_requests(const std::string& rig_id,
                                       const std::shared_ptr<const Json>& telemetry) {
  // Requests due while there is no rig id are skipped, not postponed: if pass 10 has none, the
  // next post is considered at pass 20.
  if (rig_id.empty()) return;
  if (loop_count_ % kTelemetryEvery == 0) {
    if (!api_connected_) {
      p_.log.info("Re-established connection to Next.js Local API.");
      api_connected_ = true;
    }
    // The job can outlive this pass, so it copies the rig id and shares ownership of the record;
    // the backend is held by reference and must outlive the job.
    p_.workers.spawn(
        [&backend = p_.backend, rig_id, telemetry] { backend.post_telemetry(rig_id, *telemetry); });
  }
  if (loop_count_ % kSyncEvery == 0) {
    p_.workers.spawn(
        [&sync = p_.sync, rig_id] { sync.sync_active_session(rig_id, core::SyncMode::periodic); });
  }
}

int run_main(platform::InstanceGuard& guard, MainLoop& loop, core::DaemonState& state,
             const core::Logger& log, const std::function<void()>& start_server) {
  const platform::InstanceCheck check = guard.check_single_instance();
  // A null handle is refused like a running instance: the loop starts only when the guard is known
  // to be held.
  if (check == platform::InstanceCheck::already_running ||
      check == platform::InstanceCheck::null_handle) {
    log.error(
        "CRITICAL: Another Quorvant Daemon instance is already running! Exiting to prevent queue "
        "collision.");
    return 1;
  }
  log.info("Starting Quorvant telemetry daemon (proxy mode)...");
  // Comes after the guard check, so a refused instance never starts the server.
  start_server();
  state.with([](core::DaemonFields& f) {
    f.session_laps_completed = 0;
    f.best_session_lap = 0;
    f.pending_lap_capture.reset();
    f.pending_lap_wait = 0;
    f.prev_last_lap_time = 0;
  });
  loop.run();
  return 0;
}

}  // namespace quorvant::daemon
