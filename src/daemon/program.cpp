// The process: the command line's one-shot commands (--help, --version,
// --stop, --set-rig-id); else logging, the platform probes, the first load of
// the key bindings, the daemon's parts wired together in start-up order, then
// the main routine.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend_client.h"
#include "controls/command_executor.h"
#include "controls/controls.h"
#include "controls/simulator_window.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/error_stream.h"
#include "core/logging.h"
#include "core/rotating_log_file.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "core/supervision.h"
#include "core/workers.h"
#include "daemon/main.h"
#include "daemon/program_commands.h"
#include "daemon/program_hooks.h"
#include "daemon/program_options.h"
#include "daemon/start_metrics.h"
#include "local_api/local_api_services.h"
#include "local_api/run_local_server.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/instance_guard_factory.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/session_end.h"
#include "platform/stop_request.h"
#include "platform/supervisor_block.h"
#include "platform/supervisor_link.h"
#include "platform/system_simulator.h"
#include "recording/recorder.h"
#include "session/kick_sequences.h"
#include "session/lap_capture.h"
#include "session/session_supervisor.h"
#include "session/session_sync.h"
#include "supervisor/supervisor.h"
#include "supervisor/supervisor_log_file.h"

using namespace quorvant;
using namespace quorvant::backend;
using namespace quorvant::controls;
using namespace quorvant::core;
using namespace quorvant::daemon;
using namespace quorvant::local_api;
using namespace quorvant::platform;
using namespace quorvant::session;

namespace {

#ifdef QUORVANT_WINDOWED
// The program that starts at log-on has no console: its log goes to a file
// unless --log-file names another.
constexpr bool kLogsToFileByDefault = true;
constexpr char kProgramName[] = "quorvant-daemonw";
#else
constexpr bool kLogsToFileByDefault = false;
constexpr char kProgramName[] = "quorvant-daemon";
#endif

// How long --stop waits for the daemon to end, and for a supervisor, which
// gives its daemon as long before it ends it.
constexpr std::chrono::seconds kStopPatience{15};
constexpr std::chrono::seconds kSupervisorStopPatience{20};
// How long the exit waits for the recorder to finish its file.
constexpr std::chrono::seconds kRecorderPatience{3};

// Everything the daemon is made of, built in start-up order. Members may take
// references to members declared later (the executor and the kick sequences
// call each other); nothing is used before the whole object is built.
struct Daemon {
  Daemon(LogSink& sink, std::ostream& errors, const std::vector<std::string>& args,
         StopSignal& stop)
      : stop(stop),
        errors(errors),
        workers(errors),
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
      local_api.run(services, errors);
    }).detach();
  }

  // Starts recording into `options.record_dir` when one is given; a folder
  // that cannot be made is logged and the daemon runs without recording.
  void start_recorder(const ProgramOptions& options) {
    if (options.record_dir.empty()) return;
    const std::filesystem::path dir(
        std::u8string(options.record_dir.begin(), options.record_dir.end()));
    try {
      recording::RecorderOptions recorder_options;
      if (options.record_keep_mb) recorder_options.keep_bytes = *options.record_keep_mb << 20;
      recorder = std::make_unique<recording::Recorder>(open_file_folder(dir), clock, daemon_log,
                                                       recorder_options);
      const recording::KeepLimit& keep = recorder->keep_limit();
      daemon_log.info("Recording to " + options.record_dir + " (keeping at most " +
                      std::to_string(keep.bytes >> 20) + " MB" +
                      (keep.reason.empty() ? "" : ", " + keep.reason) + ")");
      loop.record_to(recorder.get());
    } catch (const std::exception& error) {
      daemon_log.error(std::string("Recording: ") + error.what() + "; running without recording");
    }
  }

  // Lets the recorder finish its file, waiting a few seconds at most (a
  // stalled disk must not keep the daemon from ending).
  void stop_recorder() {
    if (!recorder) return;
    loop.record_to(nullptr);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([recorder = std::move(recorder), done]() mutable {
      recorder.reset();
      done->set_value();
    }).detach();
    finished.wait_for(kRecorderPatience);
  }

  StopSignal& stop;
  std::ostream& errors;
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
  std::unique_ptr<recording::Recorder> recorder;
  LocalApiLifetime local_api;
};

// The log file's path: the one given, else the default of a program without
// a console (config directory\logs\quorvant-daemon.log), else none.
std::filesystem::path log_file_path(const std::string& given) {
  if (!given.empty()) {
    return std::filesystem::path(std::u8string(given.begin(), given.end()));
  }
  if (!kLogsToFileByDefault) return {};
  try {
    ProcessEnvironment environment;
    EnvLoader env(environment, program_directory(), kWindowsHost);
    return env.get_config_dir() / "logs" / "quorvant-daemon.log";
  } catch (const std::exception&) {
    return {};
  }
}

// The log file, or nullptr (none wanted, or it cannot be opened: `failure`
// says why).
std::unique_ptr<RotatingLogFile> open_log_file(const std::filesystem::path& path,
                                               std::string& failure) {
  if (path.empty()) return nullptr;
  try {
    return std::make_unique<RotatingLogFile>(path, kWindowsHost ? "\r\n" : "\n");
  } catch (const std::exception& error) {
    failure = error.what();
    return nullptr;
  }
}

// Where dumps of a supervised daemon go: beside the log file on Windows
// (config directory\logs without one), the config directory's "dumps"
// elsewhere. They stay in the user's own folder.
std::filesystem::path dump_folder(const std::filesystem::path& log_file) {
  try {
    if (kWindowsHost && !log_file.empty()) return log_file.parent_path();
    ProcessEnvironment environment;
    EnvLoader env(environment, program_directory(), kWindowsHost);
    return env.get_config_dir() / (kWindowsHost ? "logs" : "dumps");
  } catch (const std::exception&) {
    return {};
  }
}

ProgramHooks program_hooks() {
#ifdef QUORVANT_TEST_FAULTS
  return test_program_hooks();
#else
  return {};
#endif
}

// Under a supervisor: the heartbeat from every tick, faults reported for a
// dump, and the start line with the restart count.
void join_supervisor(Daemon& daemon, SupervisorLink& link, const std::filesystem::path& log_file,
                     const ProgramHooks& hooks) {
  link.report_faults_to(dump_folder(log_file));
  daemon.loop.beat_with([&link, &loop = daemon.loop, on_tick = hooks.on_tick] {
    link.beat();
    if (on_tick) on_tick(loop.loop_count());
  });
}

[[noreturn]] void run_daemon(const std::vector<std::string>& args, const ProgramOptions& options) {
  std::string log_failure;
  const auto file = open_log_file(log_file_path(options.log_file), log_failure);
  StdoutLogSink sink(file.get());
  const auto file_errors = file ? std::make_unique<ErrorStream>(*file) : nullptr;
  std::ostream& errors = file_errors ? *file_errors : std::cerr;
  if (!log_failure.empty()) {
    errors << "WARNING: " << log_failure << "; the log goes to standard output only" << std::endl;
  }
  // Before any other thread starts, so every thread inherits the handling.
  StopSignal stop;
  install_interrupt_handler(stop);
  watch_for_session_end(stop);
  auto daemon = std::make_unique<Daemon>(sink, errors, args, stop);
  const std::unique_ptr<SupervisorLink> link = open_supervisor_link(daemon->environment);
  const Supervision supervision = read_supervision(daemon->environment);
  if (link)
    join_supervisor(*daemon, *link, file ? file->path() : std::filesystem::path{}, program_hooks());
  publish_start_metrics(QUORVANT_VERSION, daemon->settings, daemon->clock, restart_history());
  auto guard = make_instance_guard();
  const int status = run_main(*guard, daemon->loop, daemon->daemon_state, daemon->daemon_log, [&] {
    if (const auto line = supervision_line(supervision)) daemon->daemon_log.info(*line);
    guard->listen_for_stop(stop);
    daemon->start_local_server();
    daemon->start_recorder(options);
  });
  if (link && status == 1) link->report_refused();
  daemon->local_api.stop();  // its clients see a clean close, within a second
  daemon->stop_recorder();
  // Workers and the server thread may still run: leave without destroying
  // what they use (and without exit handlers, which mingw's quick_exit lacks).
  std::fflush(nullptr);
  std::_Exit(status);
}

// The supervisor: this program again as its child, with the same options
// but --supervise, its lines in the daemon's log file.
[[noreturn]] void run_supervisor_program(const std::vector<std::string>& args,
                                         const ProgramOptions& options) {
  const std::filesystem::path log_path = log_file_path(options.log_file);
  std::unique_ptr<quorvant::supervisor::SupervisorLogFile> file;
  if (!log_path.empty()) {
    file = std::make_unique<quorvant::supervisor::SupervisorLogFile>(log_path,
                                                                     kWindowsHost ? "\r\n" : "\n");
  }
  StdoutLogSink sink(file.get());
  StopSignal stop;
  install_interrupt_handler(stop);
  watch_for_session_end(stop);
  SystemClock clock;
  ChildLaunch daemon{program_file(), {}, {}};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--supervise") daemon.args.push_back(args[i]);
  }
  quorvant::supervisor::SupervisorParts parts{
      clock,
      stop,
      Logger(sink, quorvant::supervisor::kSupervisorLogger),
      std::move(daemon),
      dump_folder(log_path),
      program_hooks().supervisor_times.value_or(quorvant::supervisor::SupervisorTimes{})};
  auto guard = make_supervisor_guard();
  const int status = quorvant::supervisor::run_supervisor(parts, *guard);
  std::fflush(nullptr);
  std::_Exit(status);
}

// The program started at log-on supervises its daemon; the daemon it starts
// is the same program, told so by the link in its environment.
bool supervises_by_default() {
#ifdef QUORVANT_WINDOWED
  ProcessEnvironment environment;
  return !environment.get(kSupervisorLinkVariable).has_value();
#else
  return false;
#endif
}

}  // namespace

namespace {

// The commands that change what the daemon reads from its config directory.
int run_setting_command(const ProgramOptions& options) {
  ProcessEnvironment environment;
  EnvLoader env(environment, program_directory(), kWindowsHost);
  if (options.action == ProgramAction::set_rig_id) {
    return set_rig_id_command(env, options.rig_id, std::cout, std::cerr);
  }
  if (options.action == ProgramAction::set_api_key) {
    return set_api_key_command(env, options.api_key, std::cin, std::cout, std::cerr);
  }
  return clear_api_key_command(env, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = command_line_arguments(argc, argv);
  const ProgramOptions options = scan_program_options(args);
  switch (options.action) {
    case ProgramAction::help:
      std::cout << program_usage(kProgramName);
      return 0;
    case ProgramAction::version:
      std::cout << kProgramName << " " << QUORVANT_VERSION << "\n";
      return 0;
    case ProgramAction::usage_error:
      std::cerr << kProgramName << ": " << options.error << " (see --help)\n";
      return 2;
    case ProgramAction::stop: {
      const StopRequest supervisor = request_supervisor_stop(kSupervisorStopPatience);
      return stop_command(both_stopped(supervisor, request_daemon_stop(kStopPatience)), std::cout,
                          std::cerr);
    }
    case ProgramAction::set_rig_id:
    case ProgramAction::set_api_key:
    case ProgramAction::clear_api_key:
      return run_setting_command(options);
    case ProgramAction::supervise:
      run_supervisor_program(args, options);
    case ProgramAction::run:
      break;
  }
  if (supervises_by_default()) run_supervisor_program(args, options);
  run_daemon(args, options);
}
