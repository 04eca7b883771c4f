// The process: logging, the platform probes, the first load of the key
// bindings, the daemon's parts wired together in start-up order, then the
// main routine.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend_client.h"
#include "controls/command_executor.h"
#include "controls/controls.h"
#include "controls/simulator_window.h"
#include "daemon/daemon_state.h"
#include "daemon/env_loader.h"
#include "daemon/logging.h"
#include "daemon/main.h"
#include "daemon/settings.h"
#include "daemon/snapshot.h"
#include "daemon/workers.h"
#include "local_api/local_api_services.h"
#include "local_api/run_local_server.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/instance_guard_factory.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "platform/system_simulator.h"
#include "session/kick_sequences.h"
#include "session/lap_capture.h"
#include "session/session_supervisor.h"
#include "session/session_sync.h"

namespace {

// Everything the daemon is made of, built in start-up order. Members may take
// references to members declared later (the executor and the kick sequences
// call each other); nothing is used before the whole object is built.
struct Daemon {
  Daemon(LogSink& sink, const std::vector<std::string>& args, StopSignal& stop)
      : stop(stop),
        daemon_log(sink, kDaemonLogger),
        controls_log(sink, kControlsLogger),
        windows(make_window_service()),
        input(make_input_synthesizer()),
        CONTROLS(environment, controls_log),
        simulator(probe_simulator(environment, sink)),
        settings(scan_command_line(args)),
        env_loader(environment, program_directory(), kWindowsHost),
        window(*windows, *input, clock, controls_log),
        backend(settings, daemon_log),
        sync(daemon_state, snapshot, backend, clock, daemon_log),
        executor(window, CONTROLS, *input, daemon_state, snapshot, env_loader, kicks, workers,
                 clock, daemon_log),
        kicks(daemon_state, snapshot, executor, backend, sync, clock, daemon_log),
        supervisor(daemon_state, env_loader, backend, kicks, workers, clock, daemon_log),
        laps(daemon_state, backend, supervisor, workers, clock, daemon_log),
        loop(MainLoopParts{clock, stop, env_loader, CONTROLS, *simulator, window, snapshot,
                           daemon_state, backend, sync, laps, supervisor, workers, daemon_log}) {}

  static std::unique_ptr<SimulatorFactory> probe_simulator(Environment& environment,
                                                           LogSink& sink) {
    auto factory = make_simulator_factory(environment);
    if (!factory->available()) {
      sink.print_line(
          "WARNING: the simulator's telemetry interface is not installed. Sim racing features are "
          "disabled.");
    }
    return factory;
  }

  // Starts the local telemetry API on a thread of its own.
  void start_local_server() {
    std::thread([this] {
      const LocalApiServices services{daemon_state, snapshot, env_loader, executor,
                                      kicks,        workers,  clock,      daemon_log};
      run_local_server(services, std::cerr);
    }).detach();
  }

  StopSignal& stop;
  SystemClock clock;
  ProcessEnvironment environment;
  DetachedWorkers workers;
  Logger daemon_log;
  Logger controls_log;
  std::unique_ptr<WindowService> windows;
  std::unique_ptr<InputSynthesizer> input;
  ControlsContext CONTROLS;
  std::unique_ptr<SimulatorFactory> simulator;
  SnapshotStore snapshot;
  DaemonState daemon_state;
  Settings settings;
  EnvLoader env_loader;
  SimulatorWindow window;
  BackendClient backend;
  SessionSync sync;
  CommandExecutor executor;
  KickSequences kicks;
  SessionSupervisor supervisor;
  LapCapture laps;
  MainLoop loop;
};

}  // namespace

int main(int argc, char** argv) {
  StdoutLogSink sink;
  const std::vector<std::string> args(argv, argv + argc);
  // Before any other thread starts, so every thread inherits the handling.
  StopSignal stop;
  install_interrupt_handler(stop);
  auto daemon = std::make_unique<Daemon>(sink, args, stop);
  auto guard = make_instance_guard();
  const int status = run_main(*guard, daemon->loop, daemon->daemon_state, daemon->daemon_log,
                              [&] { daemon->start_local_server(); });
  // Workers and the server thread may still run: leave without destroying
  // what they use (and without exit handlers, which mingw's quick_exit lacks).
  std::fflush(nullptr);
  std::_Exit(status);
}
