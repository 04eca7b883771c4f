#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "core/logging.h"
#include "telemetry/read_snapshot.h"

namespace quorvant::controls {
class ControlsContext;
class SimulatorWindow;
}  // namespace quorvant::controls
namespace quorvant::core {
class BackendApi;
class DaemonState;
class EnvLoader;
class SessionSyncer;
class SnapshotStore;
class Workers;
}  // namespace quorvant::core
namespace quorvant::platform {
class Clock;
class InstanceGuard;
class SimulatorFactory;
class SimulatorInterface;
class StopSignal;
}  // namespace quorvant::platform
namespace quorvant::recording {
class Recorder;
struct CaptureTime;
}  // namespace quorvant::recording
namespace quorvant::session {
class LapCapture;
class SessionSupervisor;
}  // namespace quorvant::session

namespace quorvant::daemon {

// What the main loop works with; every member outlives the loop.
struct MainLoopParts {
  platform::Clock& clock;
  platform::StopSignal& stop;
  core::EnvLoader& env;
  controls::ControlsContext& controls;
  platform::SimulatorFactory& simulator;
  controls::SimulatorWindow& window;
  core::SnapshotStore& snapshot;
  core::DaemonState& state;
  core::BackendApi& backend;
  core::SessionSyncer& sync;
  session::LapCapture& laps;
  session::SessionSupervisor& supervisor;
  core::Workers& workers;
  core::Logger log;  // "Plexaro-Daemon"
};

// The main loop: the only user of the simulator interface. Each tick re-reads
// the rig id, checks the key bindings, keeps the connection, reads and stores
// a snapshot and runs the stages; any failure that escapes a tick is logged
// and followed by a 2-second pause.
class MainLoop {
 public:
  explicit MainLoop(MainLoopParts parts);
  ~MainLoop();

  // Runs ticks until the stop signal is raised, then logs the shutdown line.
  void run();

  // One pass with its error guard and closing sleep. Returns false once the
  // stop signal ends a sleep.
  bool tick();

  std::int64_t loop_count() const { return loop_count_; }

  // Hands each snapshot from now on to `recorder` (nullptr: none), with the
  // state as the tick's stages left it, and the simulator's disconnects and
  // reconnects. Handing over never waits; the recorder's failures stay its own.
  void record_to(recording::Recorder* recorder) { recorder_ = recorder; }

  // Calls `beat` after every tick's pass, on the loop's thread (a supervisor
  // watches it for hangs); an empty one: none.
  void beat_with(std::function<void()> beat) { beat_ = std::move(beat); }

 private:
  // The pass itself; returns the seconds to sleep after it.
  double pass();
  // Whether the simulator is there, and whether this pass connected to it.
  enum class Link { down, kept, made };
  Link keep_connection();
  void mark_connected();
  void record_connection_change(bool connected);
  void record_frame(const recording::CaptureTime& captured);
  void start_periodic_requests(const std::string& rig_id,
                               const std::shared_ptr<const Json>& telemetry);

  MainLoopParts p_;
  std::unique_ptr<platform::SimulatorInterface> interface_;
  telemetry::SnapshotReader snapshot_reader_;
  std::int64_t loop_count_ = 0;
  bool api_connected_ = false;
  std::optional<std::int64_t> last_seen_lap_;
  recording::Recorder* recorder_ = nullptr;
  std::function<void()> beat_;
};

// The main routine: takes the single-instance guard (a refusal logs the
// CRITICAL line and returns 1), logs the start line, starts the local
// telemetry API through `start_server`, resets the lap-capture fields and runs
// the loop until interrupted. Returns the process's exit status.
int run_main(platform::InstanceGuard& guard, MainLoop& loop, core::DaemonState& state,
             const core::Logger& log, const std::function<void()>& start_server);

}  // namespace quorvant::daemon
