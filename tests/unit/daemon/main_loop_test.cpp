/*
 * Drives the daemon's main loop one pass at a time over a telemetry image in memory, with fakes
 * for the clock, the backend, the windows and the workers. A test changes the image, the
 * environment or the shared state, calls ticks(), then looks at the snapshot store, the state, the
 * log, the metrics or the time slept. Backend calls are looked at only after workers.run_all(),
 * since the loop hands them to the workers. Each test starts disconnected.
 */
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "controls/simulator_window.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/metrics.h"
#include "core/snapshot.h"
#include "daemon/main.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "fake_environment.h"
#include "fake_instance_guard.h"
#include "fake_simulator.h"
#include "fake_window_service.h"
#include "manual_workers.h"
#include "memory_file_folder.h"
#include "platform/input_file.h"
#include "recording/recorder.h"
#include "recording/recording_reader.h"
#include "recording_input.h"
#include "recording_kicks.h"
#include "recording_log_sink.h"
#include "session/lap_capture.h"
#include "session/session_supervisor.h"
#include "telemetry_image.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::core;
using namespace quorvant::daemon;
using namespace quorvant::platform;
using namespace quorvant::session;
using namespace quorvant::testing;

namespace {

// Makes interface objects over one test image and counts what the loop does
// with them.
class ImageSimulatorFactory final : public SimulatorFactory {
 public:
  explicit ImageSimulatorFactory(const TelemetryImage& image, bool available = true)
      : image_(image), available_(available) {}

  bool available() const override { return available_; }
  std::unique_ptr<SimulatorInterface> create() override {
    // The new object gets a span over the image's memory and a reference to this factory, so both
    // must outlive it.
    ++created;
    return std::make_unique<Counted>(image_.memory(), *this);
  }

  int created = 0;
  int shut_down = 0;
  // While set, freeze() throws this text; reset() lets reads work again.
  std::optional<std::string> freeze_error;

 private:
  struct Counted final : SimulatorInterface {
    Counted(std::span<const std::byte> image, ImageSimulatorFactory& owner)
        : fake(image), owner(owner) {}
    bool startup() override { return fake.startup(); }
    // Counted in the factory, where the figure is still readable once the loop has dropped the
    // object.
    void shutdown() override { ++owner.shut_down; }
    void freeze() override {
      // Looked up at each call, so a test can break and repair an object the loop already holds.
      // The throw comes before the fake is frozen.
      if (owner.freeze_error) throw std::runtime_error(*owner.freeze_error);
      fake.freeze();
    }
    std::shared_ptr<const TelemetryFrame> frozen_variables() override {
      return fake.frozen_variables();
    }
    std::optional<Json> read_variable(std::string_view name) override {
      return fake.read_variable(name);
    }
    std::shared_ptr<const Json> read_session_section(std::string_view name) override {
      return fake.read_session_section(name);
    }
    TelemetryCapture capture() const override { return fake.capture(); }
    FakeSimulator fake;
    ImageSimulatorFactory& owner;
  };

  // Held by reference: the image must outlive the factory.
  const TelemetryImage& image_;
  bool available_;
};

std::vector<TelemetryVariableSpec> car_variables() {
  return {{"Speed", TelemetryValueType::float32},
          {"Lap", TelemetryValueType::integer},
          {"IsOnTrack", TelemetryValueType::boolean},
          {"LapLastLapTime", TelemetryValueType::float32},
          {"RPM", TelemetryValueType::float32}};
}

class MainLoopTest : public ::testing::Test {
 protected:
  MainLoopTest()
      : env(home.path()),
        clock(1'700'000'000.0),
        image(car_variables()),
        factory(image),
        env_loader(env, program_dir.path(), false),
        controls(env, Logger(log, kControlsLogger)),
        input(trace),
        window(windows, input, clock, Logger(log, kControlsLogger)),
        supervisor(state, env_loader, backend, kicks, workers, clock, Logger(log, kDaemonLogger)),
        laps(state, backend, supervisor, workers, clock, Logger(log, kDaemonLogger)),
        loop(MainLoopParts{clock, stop, env_loader, controls, factory, window, snapshots, state,
                           backend, syncer, laps, supervisor, workers,
                           Logger(log, kDaemonLogger)}) {
    // Published once for all tests; the track name in later snapshots comes from here.
    image.writer().publish_session_info("WeekendInfo:\n TrackDisplayName: Test Ring\n");
    set_connected(false);
  }

  // Each call publishes one tick. The constructor's is the first, so a test that connects sees
  // tick count 2, and one that disconnects and connects again sees 4.
  void set_connected(bool connected) {
    image.writer().set_connected(connected);
    image.writer().publish_tick();
  }
  // Written as a file in the home folder, not set in env, so the loop has to pick it up by reading
  // the file, also when it is already running.
  void set_rig_id(const std::string& rig) {
    home.write(".quorvant/.env.local", "RIG_ID=\"" + rig + "\"\n");
  }
  // The main loop's own log lines, without the controls'.
  std::vector<std::string> daemon_lines() const {
    std::vector<std::string> lines;
    for (auto& line : log.lines()) {
      if (line.find(kDaemonLogger) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  void ticks(int n) {
    // A failed ASSERT leaves only this helper: the test is marked as failed but goes on with its
    // next line.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(loop.tick());
  }

  // Members are built in the order they stand here, whatever the constructor's list says. env
  // needs home, factory needs image, and loop refers to most of the others, so it stays last and
  // is destroyed first.
  TempDir home;
  TempDir program_dir;
  FakeEnvironment env;
  EventTrace trace;
  FakeClock clock;
  RecordingLogSink log;
  StopSignal stop;
  TelemetryImage image;
  ImageSimulatorFactory factory;
  EnvLoader env_loader;
  ControlsContext controls;
  FakeWindowService windows{nullptr};
  RecordingInput input;
  SimulatorWindow window;
  SnapshotStore snapshots;
  DaemonState state;
  FakeBackend backend;
  RecordingSyncer syncer;
  RecordingKicks kicks;
  ManualWorkers workers;
  SessionSupervisor supervisor;
  LapCapture laps;
  MainLoop loop;
};

TEST_F(MainLoopTest, WaitsQuietlyForTheSimulatorThenConnectsOnce) {
  ticks(3);
  EXPECT_EQ(clock.slept(), 3.0);  // one idle second per pass
  EXPECT_EQ(factory.created, 1);  // the same object is tested again
  EXPECT_EQ(log.count("Connected"), 0u);
  EXPECT_TRUE(snapshots.get_snapshot().empty());

  set_connected(true);
  ticks(3);
  EXPECT_EQ(log.count("INFO:Plexaro-Daemon:Connected to iRacing Memory Block."), 1u);
  EXPECT_EQ(loop.loop_count(), 3);
  // The three idle seconds from before, plus three connected passes of 0.05 s each.
  EXPECT_DOUBLE_EQ(clock.slept(), 3.15);
  const Snapshot snapshot = snapshots.get_snapshot();
  ASSERT_FALSE(snapshot.empty());
  // No session is open, so the lap number within it is 0.
  EXPECT_EQ(snapshot.telemetry_value("session_lap_num"), Json(0));
  EXPECT_EQ(snapshot.telemetry_value("track_name"), Json("Test Ring"));
  EXPECT_TRUE(state.read().connected);
}

// What `connected` was at each store, beside whether the stored snapshot was
// empty: the listener runs right after each store, on the loop's thread.
TEST_F(MainLoopTest, ConnectedIsSetOnceTheFirstSnapshotIsStored) {
  std::vector<std::pair<bool, bool>> stores;  // (connected, empty)
  snapshots.set_listener(
      [&] { stores.emplace_back(state.read().connected, snapshots.get_snapshot().empty()); });
  set_connected(true);
  ticks(2);
  set_connected(false);
  ticks(1);
  // The listener writes to the local `stores`, which ends before the fixture's snapshot store
  // does.
  snapshots.set_listener(nullptr);

  EXPECT_EQ(stores, (std::vector<std::pair<bool, bool>>{
                        {false, false},  // the first: `connected` follows it
                        {true, false},
                        {false, true},  // the disconnect: `connected` went first
                    }));
  EXPECT_EQ(daemon_lines(), (std::vector<std::string>{
                                "INFO:Plexaro-Daemon:Connected to iRacing Memory Block.",
                                "WARNING:Plexaro-Daemon:Disconnected from iRacing.",
                            }));
}

TEST_F(MainLoopTest, FailedFirstReadStillLeavesTheLoopConnected) {
  set_connected(true);
  // The first read throws before a snapshot can be stored. `connected` must not wait for one in
  // that case, and the next good tick stores it without a second connect line.
  factory.freeze_error = "frozen data is torn";
  ticks(1);
  EXPECT_TRUE(state.read().connected);
  EXPECT_TRUE(snapshots.get_snapshot().empty());
  factory.freeze_error.reset();
  ticks(1);
  EXPECT_FALSE(snapshots.get_snapshot().empty());
  EXPECT_EQ(daemon_lines(), (std::vector<std::string>{
                                "INFO:Plexaro-Daemon:Connected to iRacing Memory Block.",
                                "ERROR:Plexaro-Daemon:Telemetry loop error: frozen data is torn",
                            }));
}

TEST_F(MainLoopTest, SessionLapNumberIsTheLapWithinAnOpenSession) {
  set_connected(true);
  state.with([](DaemonFields& f) {
    f.session_active = true;
    f.session_laps_completed = 4;
    f.session_enter_time = 0;
  });
  ticks(1);
  // Four laps are completed, so the car is on lap 4 + 1 = 5 of the session.
  EXPECT_EQ(snapshots.get_snapshot().telemetry_value("session_lap_num"), Json(5));
}

TEST_F(MainLoopTest, DisconnectClearsConnectionSessionAndSnapshotButKeepsTheRest) {
  // Given as left, top, right and bottom edges but kept in the state as position and size: 810 -
  // 10 = 800 wide and 620 - 20 = 600 high.
  const auto handle = windows.add_window(std::string(kSimulatorWindowTitle), {10, 20, 810, 620});
  set_connected(true);
  ticks(2);
  // session_active must be cleared by the disconnect; the other two must survive it.
  state.with([](DaemonFields& f) {
    f.session_active = true;
    f.kick_pending = true;
    f.last_lap_completed = Json{{"lap_number", 3}};
  });
  EXPECT_EQ(state.read().iracing_window, (WindowRect{10, 20, 800, 600}));
  // Removed before the disconnect to show that the window isn't looked up while disconnected: the
  // old rectangle stays until the tick after the reconnect finds no window.
  windows.remove_window(handle);

  set_connected(false);
  ticks(3);
  // Three passes without a connection, but only the first of them logs the loss and shuts the
  // object down.
  EXPECT_EQ(log.count("WARNING:Plexaro-Daemon:Disconnected from iRacing."), 1u);
  EXPECT_EQ(factory.shut_down, 1);
  const DaemonFields fields = state.read();
  EXPECT_FALSE(fields.connected);
  EXPECT_FALSE(fields.session_active);
  EXPECT_TRUE(fields.kick_pending);
  EXPECT_EQ(fields.iracing_window, (WindowRect{10, 20, 800, 600}));
  EXPECT_EQ(fields.last_lap_completed, (Json{{"lap_number", 3}}));
  EXPECT_TRUE(snapshots.get_snapshot().empty());

  set_connected(true);
  ticks(1);
  EXPECT_EQ(factory.created, 2);  // a fresh object after the disconnect
  EXPECT_EQ(log.count("Connected to iRacing Memory Block."), 2u);
  EXPECT_EQ(loop.loop_count(), 3);  // never reset
  EXPECT_FALSE(state.read().session_active);
  EXPECT_EQ(state.read().iracing_window, std::nullopt);
}

TEST_F(MainLoopTest, RecordsEachSnapshotWithTheStateAndTheConnectionChanges) {
  MemoryFileFolder folder;
  auto recorder =
      std::make_unique<recording::Recorder>(folder.handle(), clock, Logger(log, kDaemonLogger));
  // The loop gets a plain pointer and doesn't own the recorder, so no tick may follow
  // recorder.reset() below.
  loop.record_to(recorder.get());
  // The writer takes each tick's records before the next (the fake clock
  // runs far faster than the writer's thread).
  const auto step = [&](int n) {
    ticks(n);
    recorder->drain();
  };
  set_connected(true);
  step(2);
  // Changes one recorded field, so that the third tick has a new state to write.
  state.with([](DaemonFields& f) { f.command_active = 1'700'000'000.5; });
  step(1);
  set_connected(false);
  step(1);
  set_connected(true);
  step(1);
  // Ends the recorder before the folder is read, so that the file has all its records.
  recorder.reset();

  ASSERT_EQ(folder.names().size(), 1u);
  // Kept in a named string because the reader's file is given only a view of these bytes.
  const std::string bytes = folder.bytes(folder.names()[0]);
  recording::RecordingReader reader(platform::memory_input_file(std::as_bytes(std::span(bytes))));
  std::vector<std::string> kinds;
  std::vector<std::string> states;
  recording::Record record;
  while (reader.next(record)) {
    switch (record.kind) {
      case recording::RecordKind::frame:
        kinds.push_back("frame " + std::to_string(record.tick_count));
        break;
      case recording::RecordKind::session_info:
        kinds.push_back("session info");
        EXPECT_NE(record.text.find("Test Ring"), std::string_view::npos);
        break;
      case recording::RecordKind::state:
        kinds.push_back("state");
        // Copied, because the next turn of the loop fills the same record again.
        states.emplace_back(record.text);
        break;
      case recording::RecordKind::marker:
        kinds.push_back(record.marker == recording::MarkerKind::simulator_disconnected
                            ? "disconnected"
                            : "reconnected");
        break;
    }
  }
  // The first connect comes before any file; the state is recorded when it
  // changes, and again at the start of each chunk (the idle second of the
  // disconnect closes one).
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"session info", "frame 2", "state", "frame 2", "frame 2",
                                      "state", "disconnected", "state", "reconnected", "frame 4"}));
  ASSERT_EQ(states.size(), 3u);
  // Compared as a whole, so a field added, renamed or moved in the recorded state fails here.
  EXPECT_EQ(states[0],
            "{\"session_active\": false, \"last_lap_completed\": null, \"command_active\": 0, "
            "\"session_timer_started\": false, \"session_start_time\": 0, \"session_limits\": {}, "
            "\"kick_pending\": false, \"kick_in_progress\": false, "
            "\"missed_session_in_progress\": false, \"time_remaining_sec\": 0, "
            "\"start_timeout_sec\": 0}");
  EXPECT_NE(states[1].find("\"command_active\": 1700000000.5,"), std::string::npos) << states[1];
  // The repeat at the start of the new chunk: command_active hasn't changed since, and the
  // disconnect touched no recorded field that was set.
  EXPECT_EQ(states[2], states[1]);
}

TEST_F(MainLoopTest, TelemetryEveryTenthAndSyncEveryFiftiethTickOnlyWithARigId) {
  set_connected(true);
  ticks(12);
  // The tenth tick, which would have sent telemetry, has already passed.
  EXPECT_EQ(workers.spawned(), 0);  // no rig id: nothing is sent

  set_rig_id("rig-1");
  // Of ticks 13 to 50, telemetry is due at 20, 30, 40 and 50 and the sync at 50, hence four sends
  // and one sync below.
  ticks(38);  // loop_count 50
  // Checked before run_all(): the loop itself logs this line, without waiting for an answer from
  // the backend.
  EXPECT_EQ(log.count("Re-established connection to Next.js Local API."), 1u);
  workers.run_all();
  EXPECT_EQ(backend.operations(),
            (std::vector<std::string>{"telemetry", "telemetry", "telemetry", "telemetry"}));
  EXPECT_EQ(syncer.count(), 1);
  for (const auto& call : backend.calls()) {
    EXPECT_EQ(call.rig_id, "rig-1");
    EXPECT_TRUE(call.body.contains("session_lap_num"));
  }
  // Reaches tick 60, where telemetry is due again; the line must not be repeated.
  ticks(10);
  EXPECT_EQ(log.count("Re-established connection"), 1u);
}

TEST_F(MainLoopTest, FailingReadIsLoggedPausedAndLeavesTheLastSnapshot) {
  set_connected(true);
  ticks(1);
  const Snapshot before = snapshots.get_snapshot();
  factory.freeze_error = "frozen data is torn";
  // slept() is a running total, so the pause is taken as a difference: 2 s for a failed tick,
  // against 0.05 s for a good one.
  const double slept = clock.slept();
  ticks(1);
  EXPECT_EQ(log.count("ERROR:Plexaro-Daemon:Telemetry loop error: frozen data is torn"), 1u);
  EXPECT_DOUBLE_EQ(clock.slept() - slept, 2.0);
  EXPECT_TRUE(state.read().connected);
  EXPECT_EQ(snapshots.get_snapshot().telemetry, before.telemetry);
  // Still 1: a failed tick doesn't move the count on which the telemetry and sync intervals rest.
  EXPECT_EQ(loop.loop_count(), 1);
}

// The registry is the process's: each figure is read as a change.
TEST_F(MainLoopTest, TheLoopCountsConnectionsTicksAndErrorsInTheMetrics) {
  Metrics& m = metrics();
  const std::uint64_t connects = m.simulator_connects.value(),
                      disconnects = m.simulator_disconnects.value(), ticked = m.ticks.value(),
                      timed = m.tick_duration.count(), errors = m.loop_errors.value();
  set_connected(true);
  ticks(3);
  EXPECT_EQ(m.simulator_connects.value() - connects, 1u);
  // A gauge, not a running count, so it is compared as it stands, like the session gauges below.
  EXPECT_EQ(m.simulator_connected.value(), 1);
  EXPECT_EQ(m.ticks.value() - ticked, 3u);
  EXPECT_EQ(m.tick_duration.count() - timed, 3u);
  EXPECT_EQ(m.session_active.value(), 0);
  // The gauge follows the state only when a tick runs, so one is needed before the check.
  state.with([](DaemonFields& f) { f.session_active = true; });
  ticks(1);
  EXPECT_EQ(m.session_active.value(), 1);

  factory.freeze_error = "frozen data is torn";
  ticks(1);
  EXPECT_EQ(m.loop_errors.value() - errors, 1u);
  EXPECT_EQ(m.ticks.value() - ticked, 4u);  // a failed tick is no tick
  factory.freeze_error.reset();

  set_connected(false);
  ticks(1);
  EXPECT_EQ(m.simulator_disconnects.value() - disconnects, 1u);
  EXPECT_EQ(m.simulator_connected.value(), 0);
  // The session was open when the connection went. This must be noted before the disconnect clears
  // session_active, which already reads 0 here; the reconnect sets it back to 0.
  EXPECT_EQ(m.simulator_lost_during_session.value(), 1);
  EXPECT_EQ(m.session_active.value(), 0);
  set_connected(true);
  ticks(1);
  EXPECT_EQ(m.simulator_connects.value() - connects, 2u);
  EXPECT_EQ(m.simulator_lost_during_session.value(), 0);
}

TEST_F(MainLoopTest, MissingInterfaceIdlesButStillReadsTheRigId) {
  // A second loop over the fixture's own parts; only the factory differs, and it reports that no
  // interface is available.
  ImageSimulatorFactory missing(image, false);
  MainLoop idle(MainLoopParts{clock, stop, env_loader, controls, missing, window, snapshots, state,
                              backend, syncer, laps, supervisor, workers,
                              Logger(log, kDaemonLogger)});
  set_rig_id("rig-9");
  ASSERT_TRUE(idle.tick());
  // available() is asked first, so create() is never called.
  EXPECT_EQ(missing.created, 0);
  EXPECT_EQ(clock.slept(), 1.0);
  EXPECT_EQ(env.get("RIG_ID"), "rig-9");
}

TEST_F(MainLoopTest, StopEndsTheLoopWithTheShutdownLine) {
  // run() returns only once the signal is raised. The image is disconnected, so each pass idles
  // for one second and the fifth sleep raises it; a total of exactly 5 shows that no further pass
  // slept.
  clock.on_sleep = [&](double) {
    if (clock.slept() >= 5) stop.raise();
  };
  loop.run();
  EXPECT_EQ(log.count("INFO:Plexaro-Daemon:Shutting down daemon..."), 1u);
  EXPECT_EQ(clock.slept(), 5.0);
}

TEST_F(MainLoopTest, RefusedGuardExitsWithOneBeforeAnythingStarts) {
  // A guard without a handle is refused just like a second instance, with the same log line, hence
  // the count of two below.
  for (InstanceCheck refused : {InstanceCheck::already_running, InstanceCheck::null_handle}) {
    FakeInstanceGuard guard(refused);
    bool server_started = false;
    EXPECT_EQ(
        run_main(guard, loop, state, Logger(log, kDaemonLogger), [&] { server_started = true; }),
        1);
    EXPECT_FALSE(server_started);
  }
  EXPECT_EQ(log.count("ERROR:Plexaro-Daemon:CRITICAL: Another Quorvant Daemon instance is already "
                      "running! Exiting to prevent queue collision."),
            2u);
}

TEST_F(MainLoopTest, HeldOrMissingGuardRunsTheDaemon) {
  // Raised beforehand, so that the loop run by run_main ends at once and the test can see its
  // result.
  stop.raise();
  for (InstanceCheck fine : {InstanceCheck::held, InstanceCheck::no_guard}) {
    FakeInstanceGuard guard(fine);
    bool server_started = false;
    // A leftover wait that must be back at 0 after run_main, for both kinds of guard.
    state.with([](DaemonFields& f) { f.pending_lap_wait = 7; });
    EXPECT_EQ(
        run_main(guard, loop, state, Logger(log, kDaemonLogger), [&] { server_started = true; }),
        0);
    EXPECT_TRUE(server_started);
    EXPECT_EQ(state.read().pending_lap_wait, 0);
  }
}

}  // namespace
