// The "args" of a /command request, taken as JSON as the endpoint takes them
// and handed to the real command executor's "enter_car": the session limits
// it stores, then the session supervisor's ticks over a driven session and
// the status document's countdowns, all reading those limits, over the
// recording fakes and the fake clock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "controls/command_executor.h"
#include "controls/controls.h"
#include "controls/simulator_window.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/json_parse.h"
#include "core/logging.h"
#include "core/snapshot.h"
#include "event_trace.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "fake_environment.h"
#include "fake_window_service.h"
#include "local_api/status/status_document.h"
#include "manual_workers.h"
#include "platform/utf8.h"
#include "recording_input.h"
#include "recording_kicks.h"
#include "recording_log_sink.h"
#include "session/session_supervisor.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

const TempDir& home() {
  static const TempDir folder;
  return folder;
}

// The executor, the supervisor and the status document on one fresh state.
struct CommandWorld {
  EventTrace trace;
  FakeClock clock{1'700'000'000.0};
  FakeWindowService windows{&trace};
  RecordingInput input{trace};
  RecordingLogSink sink;
  FakeEnvironment env{home().path()};
  core::EnvLoader loader{env, home().path(), false};
  controls::SimulatorWindow window{windows, input, clock,
                                   core::Logger(sink, core::kControlsLogger)};
  controls::ControlsContext controls{env, core::Logger(sink, core::kControlsLogger)};
  core::DaemonState state;
  core::SnapshotStore snapshots;
  RecordingKicks kicks;
  ManualWorkers workers;
  FakeBackend backend;
  controls::CommandExecutor executor{
      window, controls, input,   state, snapshots,
      loader, kicks,    workers, clock, core::Logger(sink, core::kDaemonLogger)};
  session::SessionSupervisor supervisor{
      state, loader, backend, kicks, workers, clock, core::Logger(sink, core::kDaemonLogger)};
  local_api::StatusDocument status{state, snapshots, loader, clock};

  CommandWorld() {
    env.set("RIG_ID", "rig-1");
    windows.add_window(std::string(controls::kSimulatorWindowTitle), {10, 0, 1001, 600}, true);
    state.with([](core::DaemonFields& f) { f.connected = true; });
  }

  // The car as the main loop stores it and hands it to the supervisor.
  void tick(double speed, bool on_track) {
    const Json telemetry = {{"speed", speed},
                            {"is_on_track", on_track},
                            {"live_lap_num", 1},
                            {"track_name", "Spa"},
                            {"car_name", "MX-5"}};
    snapshots.set_snapshot(core::Snapshot{
        std::make_shared<const Json>(telemetry),
        std::make_shared<const core::JsonRawVariableMap>(Json{{"IsOnTrack", on_track}})});
    std::string rig_id = "rig-1";
    supervisor.supervise_session(telemetry, rig_id);
    workers.run_all();
    std::string document;
    status.write(document);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!platform::is_valid_utf8(text)) return 0;
  Json args;
  try {
    args = core::parse_outside_json(text);
  } catch (const core::JsonParseError&) {
    return 0;  // the endpoint answers 500 before any command runs
  }
  CommandWorld world;
  world.tick(0, true);  // the car already on track: enter_car's waits end at once
  world.executor.execute("enter_car", args);
  world.tick(0, true);   // waiting for the driver
  world.tick(12, true);  // the clock starts
  for (const double seconds : {1.0, 59.0, 540.0, 3000.0, 1e6, 1e12}) {
    world.clock.advance(seconds);
    world.tick(12, true);
    world.tick(0, true);
  }
  world.clock.advance(1);
  for (int i = 0; i < 70; ++i) world.tick(0, false);  // an untimed session's driver leaves
  return 0;
}
