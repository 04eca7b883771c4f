#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/logging.h"
#include "core/snapshot.h"
#include "event_trace.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "fake_environment.h"
#include "manual_workers.h"
#include "recording_commands.h"
#include "recording_kicks.h"
#include "session/kick_sequences.h"
#include "session/lap_capture.h"
#include "session/session_supervisor.h"
#include "session/session_sync.h"
#include "temp_dir.h"
#include "tracing_log_sink.h"

// What the simulator shows in one tick.
struct Car {
  double speed = 0;
  bool on_track = true;
  std::int64_t lap = 1;
  double last_lap_time = 0;
};

inline constexpr double kRigStart = 1'700'000'000.0;

// The telemetry record of `car` on a fixed track.
quorvant::Json telemetry_of(const Car& car);
// The snapshot the main loop would store for `car`.
quorvant::core::Snapshot snapshot_of(const Car& car);

// "none", "waiting" or "running", then "+grace" while kick_pending is set and
// "+kick" or "+missed-kick" while a sequence holds the claim.
std::string phase_of(const quorvant::core::DaemonFields& f);

// A log line as the daemon logger writes it.
std::string info(const std::string& message);
std::string warning(const std::string& message);

using Trace = std::vector<std::string>;

// The trace of kick_and_advance for a car that needs `half_second_pauses`
// looks after the first one to stop.
Trace advance_steps(const std::string& rig_id, int half_second_pauses = 0);

// The trace of kick_and_miss_session with a rig id.
Trace miss_session_steps(const std::string& rig_id);

// `head`, then the steps of kick_and_advance, then `tail`.
Trace around_advance(Trace head, const std::string& rig_id, const Trace& tail,
                     int half_second_pauses = 0);

// The session subsystem wired as the main loop wires it, over fakes that all
// write into one trace: hardware commands, backend calls, syncs, sleeps of the
// sequences, log lines, and "phase:..." whenever a tick or a worker run has
// changed the session's phase.
class SessionRig {
 public:
  // `real_kicks` false puts RecordingKicks in place of the sequences;
  // `real_sync` puts SessionSync over the FakeBackend in place of
  // RecordingSyncer for the sequences' forced sync.
  explicit SessionRig(bool real_kicks = true, bool real_sync = false);

  // One tick of the main loop from the stored snapshot on: the rig id from
  // the env files, capture_laps, supervise_session. Time does not move.
  void tick(const Car& car);
  // `count` ticks `spacing` seconds apart (the first one at once).
  void ticks(int count, const Car& car, double spacing = 0.05);
  // Runs the queued workers (posts, sequences), then notes the phase.
  void run_workers();
  // Stores the snapshot of `car` (as the main loop does at the start of a tick).
  void store(const Car& car);

  // What the enter_car command leaves: the session waiting for its driver.
  void open_session(quorvant::Json limits);
  void set_rig_id(const std::string& rig_id);

  void note_phase();
  quorvant::core::DaemonFields fields() const { return state.read(); }
  std::vector<std::string> events() const { return trace.events(); }

  quorvant::testing::EventTrace trace;
  quorvant::testing::FakeClock clock{kRigStart, &trace};
  quorvant::testing::TracingLogSink sink{trace};
  quorvant::core::Logger log{sink, quorvant::core::kDaemonLogger};
  quorvant::core::DaemonState state;
  quorvant::core::SnapshotStore snapshots;
  quorvant::testing::TempDir home;
  quorvant::testing::TempDir program;
  quorvant::testing::FakeEnvironment env{home.path()};
  quorvant::core::EnvLoader env_loader{env, program.path(), false};
  quorvant::testing::FakeBackend backend{&trace};
  quorvant::testing::RecordingCommands commands{&trace};
  quorvant::testing::RecordingSyncer syncer{&trace};
  quorvant::testing::ManualWorkers workers;
  quorvant::session::SessionSync session_sync{state, snapshots, backend, clock, log};
  quorvant::session::KickSequences sequences;
  quorvant::testing::RecordingKicks recorded_kicks{&trace};
  quorvant::session::SessionSupervisor supervisor;
  quorvant::session::LapCapture lap_capture{state, backend, supervisor, workers, clock, log};
  std::optional<std::int64_t> last_seen_lap;

 private:
  std::string last_phase_ = "none";
};

// A car that plays the kick sequences: ignition off leaves it coasting from
// `speed`, losing 8 m/s every second; exit_car takes it off the track.
class CoastingCar {
 public:
  CoastingCar(SessionRig& rig, double speed);

 private:
  SessionRig& rig_;
  double speed_;
  double ignition_off_at_ = 0;
  bool on_track_ = true;
};
