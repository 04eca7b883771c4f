#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "core/logging.h"

class BackendApi;
class Clock;
class ControlsContext;
class DaemonState;
class EnvLoader;
class InstanceGuard;
class LapCapture;
class SessionSupervisor;
class SessionSyncer;
class SimulatorFactory;
class SimulatorInterface;
class SimulatorWindow;
class SnapshotStore;
class StopSignal;
class Workers;

// What the main loop works with; every member outlives the loop.
struct MainLoopParts {
  Clock& clock;
  StopSignal& stop;
  EnvLoader& env;
  ControlsContext& controls;
  SimulatorFactory& simulator;
  SimulatorWindow& window;
  SnapshotStore& snapshot;
  DaemonState& state;
  BackendApi& backend;
  SessionSyncer& sync;
  LapCapture& laps;
  SessionSupervisor& supervisor;
  Workers& workers;
  Logger log;  // "Plexaro-Daemon"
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

 private:
  // The pass itself; returns the seconds to sleep after it.
  double pass();
  bool keep_connection();
  void start_periodic_requests(const std::string& rig_id,
                               const std::shared_ptr<const Json>& telemetry);

  MainLoopParts p_;
  std::unique_ptr<SimulatorInterface> interface_;
  std::int64_t loop_count_ = 0;
  bool api_connected_ = false;
  std::optional<std::int64_t> last_seen_lap_;
};

// The main routine: takes the single-instance guard (a refusal logs the
// CRITICAL line and returns 1), logs the start line, starts the local
// telemetry API through `start_server`, resets the lap-capture fields and runs
// the loop until interrupted. Returns the process's exit status.
int run_main(InstanceGuard& guard, MainLoop& loop, DaemonState& state, const Logger& log,
             const std::function<void()>& start_server);
