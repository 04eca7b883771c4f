#include "controls/command_executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "controls_file_bytes.h"
#include "core/json_writer.h"
#include "desktop_rig.h"
#include "fake_backend.h"
#include "fake_environment.h"
#include "manual_workers.h"
#include "recording_kicks.h"
#include "session/session_supervisor.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

const std::string kExecuting = "INFO:Plexaro-Daemon:Executing hardware command: ";

// The executor on a desktop of fakes, with a controls file that binds the
// reset to ctrl+r and the ignition to shift+i (the starter keeps "s").
struct CommandRig {
  explicit CommandRig(const std::string& controls_file = binding("RunActiveReset", kCtrl | 82) +
                                                         binding("Ignition", kShift | 73)) {
    env.set("USERPROFILE", profile.path().string());
    env.set("RIG_ID", "rig-7");
    profile.write("Documents/iRacing/controls.cfg", controls_file);
    controls.emplace(env, Logger(desktop.sink, kControlsLogger));
    executor.emplace(desktop.window, *controls, desktop.input, state, snapshots, env_loader, kicks,
                     workers, desktop.clock, Logger(desktop.sink, kDaemonLogger));
    desktop.add_simulator({10, 0, 1001, 600});
    desktop.sink.clear();
  }

  void set_on_track(const Json& value) {
    snapshots.set_snapshot(
        Snapshot{std::make_shared<const Json>(Json::object()),
                 std::make_shared<const JsonRawVariableMap>(Json{{"IsOnTrack", value}})});
  }
  // Puts the car on the track (or off) once `count` sleeps of `seconds` have passed.
  void on_track_after(const std::string& seconds, int count, bool on_track) {
    auto seen = std::make_shared<int>(0);
    desktop.clock.on_sleep = [this, seen, seconds, count, on_track](double) {
      if (desktop.trace.events().back() == "sleep:" + seconds && ++*seen == count) {
        set_on_track(on_track);
      }
    };
  }
  Events log_lines() const { return desktop.sink.lines(); }
  std::size_t count(const std::string& event) const {
    const auto events = desktop.trace.events();
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
  }

  DesktopRig desktop;
  TempDir profile;
  TempDir program;
  FakeEnvironment env{profile.path()};
  DaemonState state;
  SnapshotStore snapshots;
  EnvLoader env_loader{env, program.path(), false};
  RecordingKicks kicks{&desktop.trace};
  ManualWorkers workers;
  std::optional<ControlsContext> controls;
  std::optional<CommandExecutor> executor;
};

TEST(CommandExecutor, EachCommandRunsItsSequenceAfterTheCommonStart) {
  struct Case {
    std::string command;
    Events events;  // after the common start's focus attempt
    Events logs;    // after "Executing hardware command: ..."
  };
  const Events reset_keys = {"down:ctrl", "down:r", "sleep:2.5", "up:r", "up:ctrl"};
  const Case cases[] = {
      {"reset_car",
       concat({{"sleep:0.3"}, focus_events(), {"sleep:0.3"}, reset_keys, {"sleep:0.2"}}),
       {"INFO:Plexaro-Daemon:Handling Reset Car sequence natively..."}},
      {"exit_car",
       concat({{"sleep:0.3"},
               focus_events(),
               {"sleep:0.3", "down:escape", "sleep:2.5", "up:escape", "sleep:0.2"}}),
       {"INFO:Plexaro-Daemon:Handling Exit Car sequence (Explicit escape)..."}},
      {"toggle_ignition", {"down:shift", "down:i", "sleep:0.4", "up:i", "up:shift"}, {}},
      {"toggle_starter", {"down:s", "sleep:0.1", "up:s"}, {}},
      {"reset_rig",
       concat({focus_events(), {"sleep:0.3"}, reset_keys}),
       {"INFO:Plexaro-Daemon:Handling Manual Rig Reset..."}},
      {"kick_and_advance",
       {},
       {"INFO:Plexaro-Daemon:Remote Kick Request Received. Firing kick_and_advance sequence."}},
      {"Reset_Car", {}, {}},
      {"terminate_session", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    CommandRig rig;
    rig.executor->execute(c.command);
    EXPECT_EQ(rig.desktop.trace.events(), concat({focus_events(), c.events})) << c.command;
    EXPECT_EQ(rig.log_lines(), concat({{kExecuting + c.command}, c.logs})) << c.command;
  }
}

TEST(CommandExecutor, ResetAndExitWaitUpToFiftyTestsForTheCarToLeaveTheTrack) {
  for (const std::string command : {"reset_car", "exit_car"}) {
    {
      CommandRig rig;
      rig.set_on_track(true);
      rig.executor->execute(command);
      EXPECT_EQ(rig.count("sleep:0.2"), 50u);
      EXPECT_EQ(rig.desktop.trace.events().back(), "sleep:0.2");
      EXPECT_EQ(rig.log_lines().size(), 2u);  // the wait's outcome is not logged
    }
    {
      CommandRig rig;
      rig.set_on_track(1);
      rig.on_track_after("0.2", 3, false);
      rig.executor->execute(command);
      EXPECT_EQ(rig.count("sleep:0.2"), 3u);
      EXPECT_EQ(rig.desktop.trace.events().back(), "sleep:0.2");
    }
  }
}

TEST(CommandExecutor, TheOnTrackTestReadsIsOnTrackOfTheLatestSnapshot) {
  CommandRig rig;
  EXPECT_FALSE(rig.executor->check_on_track());  // empty snapshot
  rig.snapshots.set_snapshot(
      Snapshot{std::make_shared<const Json>(Json{{"IsOnTrack", true}}), nullptr});
  EXPECT_FALSE(rig.executor->check_on_track());  // only the raw map counts
  rig.snapshots.set_snapshot(Snapshot{std::make_shared<const Json>(Json::object()),
                                      std::make_shared<const JsonRawVariableMap>(Json::object())});
  EXPECT_FALSE(rig.executor->check_on_track());
  for (const auto& [value, expected] : {std::pair<Json, bool>{true, true},
                                        {false, false},
                                        {1, true},
                                        {0, false},
                                        {nullptr, false}}) {
    rig.set_on_track(value);
    EXPECT_EQ(rig.executor->check_on_track(), expected) << value;
  }
}

// What enter_car must leave alone.
void set_untouched_fields(DaemonState& state) {
  state.with([](DaemonFields& f) {
    f.kick_in_progress = true;
    f.session_start_time = 123.0;
    f.session_id = "s-1";
    f.last_lap_completed = Json{{"lap", 3}};
    f.session_timer_started = true;
    f.kick_pending = true;
    f.session_laps_completed = 4;
    f.best_session_lap = 80.5;
    f.pending_lap_capture = 7;
    f.pending_lap_wait = 2;
    f.prev_last_lap_time = 81.0;
  });
}

TEST(CommandExecutor, EnterCarClicksUntilOnTrackThenOpensTheSession) {
  CommandRig rig;
  set_untouched_fields(rig.state);
  const double start = rig.desktop.clock.now();
  std::vector<double> command_active_seen;
  rig.on_track_after("0.05", 4, true);
  auto script = rig.desktop.clock.on_sleep;
  rig.desktop.clock.on_sleep = [&](double now) {
    command_active_seen.push_back(rig.state.read().command_active);
    script(now);
  };

  rig.executor->execute("enter_car", Json{{"sessionLimits", {{"session_max_minutes", 12.5}}}});

  EXPECT_EQ(rig.desktop.trace.events(), concat({focus_events(),
                                                focus_events(),
                                                sweep_events(505, 0),
                                                cycle_events(505, 0),
                                                {"sleep:0.25"}}));
  EXPECT_EQ(command_active_seen.front(), 0);  // the common start comes first
  EXPECT_EQ(command_active_seen.back(), start + 0.3);
  EXPECT_EQ(rig.log_lines(),
            (Events{kExecuting + "enter_car", "INFO:Plexaro-Daemon:Entering Car from Garage...",
                    "INFO:Plexaro-Controls:Sweep up center axis at X: 505",
                    "INFO:Plexaro-Controls:Spam-clicking Test button area until IsOnTrack...",
                    "INFO:Plexaro-Controls:Car is on track!",
                    "INFO:Plexaro-Daemon:Session active (max 12.5 min, grace=True) "
                    "\xE2\x80\x94 timer starts when driver moves."}));

  const DaemonFields f = rig.state.read();
  EXPECT_EQ(f.command_active, 0);
  EXPECT_TRUE(f.session_active);
  EXPECT_FALSE(f.session_timer_started);
  EXPECT_EQ(f.session_enter_time, rig.desktop.clock.now());
  EXPECT_FALSE(f.kick_pending);
  EXPECT_EQ(to_json_text(f.session_limits),
            R"({"session_max_minutes": 12.5, "session_grace_period_finish_lap": true})");
  EXPECT_EQ(f.session_laps_completed, 0);
  EXPECT_EQ(f.best_session_lap, 0);
  EXPECT_EQ(f.pending_lap_capture, std::nullopt);
  EXPECT_EQ(f.pending_lap_wait, 0);
  EXPECT_EQ(f.prev_last_lap_time, 0);
  EXPECT_TRUE(f.kick_in_progress);
  EXPECT_EQ(f.session_start_time, 123.0);
  EXPECT_EQ(f.session_id, "s-1");
  EXPECT_EQ(f.last_lap_completed, (Json{{"lap", 3}}));
}

TEST(CommandExecutor, EnterCarOpensTheSessionEvenWhenTheCarNeverReachesTheTrack) {
  CommandRig rig;
  rig.executor->execute("enter_car", Json::array({1, 2}));
  EXPECT_EQ(rig.count("click"), 10u + 60u * 4u);
  EXPECT_EQ(rig.count("sleep:0.25"), 8u);
  EXPECT_NEAR(rig.desktop.clock.slept(), 0.3 + 0.3 + 0.3 + 60 * 0.35 + 8 * 0.25, 1e-9);
  const DaemonFields f = rig.state.read();
  EXPECT_EQ(f.command_active, 0);
  EXPECT_TRUE(f.session_active);
  EXPECT_EQ(to_json_text(f.session_limits),
            R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})");
  EXPECT_EQ(rig.log_lines().back(),
            "INFO:Plexaro-Daemon:Session active (max 10 min, grace=True) \xE2\x80\x94 timer "
            "starts when driver moves.");
}

TEST(CommandExecutor, EnterCarWithLimitsOfTheWrongKindStillOpensTheWholeSession) {
  CommandRig rig;
  rig.set_on_track(true);
  set_untouched_fields(rig.state);
  rig.executor->execute("enter_car", Json{{"sessionLimits", "fifteen"}});
  const DaemonFields f = rig.state.read();
  EXPECT_TRUE(f.session_active);
  EXPECT_FALSE(f.kick_pending);
  EXPECT_EQ(f.session_laps_completed, 0);
  EXPECT_EQ(f.pending_lap_capture, std::nullopt);
  EXPECT_EQ(to_json_text(f.session_limits),
            R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})");
  EXPECT_EQ(rig.desktop.sink.count("WARNING:Plexaro-Daemon:Ignoring sessionLimits"), 1u);
}

TEST(CommandExecutor, ResetRigEndsTheSessionFirstAndReleasesEveryKeyAfterAFailure) {
  CommandRig rig;
  rig.state.with([](DaemonFields& f) {
    f.session_active = f.session_timer_started = f.kick_pending = f.kick_in_progress = true;
    f.session_limits = Json{{"session_max_minutes", 20}};
  });
  std::vector<bool> active_at_sleep;
  rig.desktop.clock.on_sleep = [&](double) {
    active_at_sleep.push_back(rig.state.read().session_active);
  };
  rig.desktop.input.failing_keys = {"ctrl"};
  rig.desktop.input.fail_key_up = true;

  rig.executor->execute("reset_rig");

  EXPECT_EQ(rig.desktop.trace.events(),
            concat({focus_events(),
                    focus_events(),
                    {"sleep:0.3", "down:ctrl", "down:r", "sleep:2.5", "up:r", "up:ctrl"}}));
  EXPECT_EQ(active_at_sleep, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(rig.log_lines(),
            (Events{kExecuting + "reset_rig", "INFO:Plexaro-Daemon:Handling Manual Rig Reset...",
                    "ERROR:Plexaro-Daemon:Keydown error ctrl: unknown key ctrl",
                    "ERROR:Plexaro-Daemon:Keyup error ctrl: unknown key ctrl"}));
  const DaemonFields f = rig.state.read();
  EXPECT_FALSE(f.session_active);
  EXPECT_FALSE(f.session_timer_started);
  EXPECT_FALSE(f.kick_pending);
  EXPECT_TRUE(f.kick_in_progress);
  EXPECT_EQ(f.session_limits, (Json{{"session_max_minutes", 20}}));
}

TEST(CommandExecutor, TwoKicksInARowStartOneSequence) {
  CommandRig rig;
  rig.state.with([](DaemonFields& f) { f.session_active = true; });
  rig.executor->execute("kick_and_advance", Json{{"ignored", true}});
  rig.executor->execute("kick_and_advance");
  EXPECT_EQ(rig.workers.spawned(), 1);
  EXPECT_EQ(rig.desktop.sink.count(
                "INFO:Plexaro-Daemon:Kick already in progress, ignoring remote request."),
            1u);
  EXPECT_TRUE(rig.kicks.kicks().empty());  // started on a worker, not waited for
  rig.workers.run_all();
  EXPECT_EQ(rig.kicks.kicks(), Events{"kick:advance:rig-7"});
  const DaemonFields f = rig.state.read();
  EXPECT_TRUE(f.kick_in_progress);
  EXPECT_TRUE(f.session_active);
}

TEST(CommandExecutor, AKickWithoutARigIdStillRuns) {
  CommandRig rig;
  FakeEnvironment no_rig{rig.profile.path()};
  EnvLoader loader{no_rig, rig.program.path(), false};
  CommandExecutor executor(rig.desktop.window, *rig.controls, rig.desktop.input, rig.state,
                           rig.snapshots, loader, rig.kicks, rig.workers, rig.desktop.clock,
                           Logger(rig.desktop.sink, kDaemonLogger));
  executor.execute("kick_and_advance");
  rig.workers.run_all();
  EXPECT_EQ(rig.kicks.kicks(), Events{"kick:advance:"});
}

TEST(CommandExecutor, AKickWhoseRigIdCannotBeReadReleasesItsClaim) {
  CommandRig rig;
  rig.profile.write(".quorvant/.env.local", "RIG_ID=\"\xff\xfe\"\n");
  rig.executor->execute("kick_and_advance");
  EXPECT_EQ(rig.workers.spawned(), 0);
  EXPECT_FALSE(rig.state.read().kick_in_progress);
  EXPECT_EQ(rig.desktop.sink.count("ERROR:Plexaro-Daemon:Remote kick not started: "), 1u);
}

// "enter_car" beside the real session supervisor ticking while the command
// runs: a session that is already open (a sync restored it) gets one clock
// start and one "start" event, however the movement and the opening meet.
const std::string kMoving = "INFO:Plexaro-Daemon:Driver is moving \u2014 session timer started!";
const std::string kOpened =
    "INFO:Plexaro-Daemon:Session active (max 1 min, grace=True) \xE2\x80\x94 timer starts when "
    "driver moves.";

// CommandRig with the real session supervisor over its state, clock and log;
// the main loop's tick is `tick()`, run by a test at the command's sleeps.
struct EnterCarRig : CommandRig {
  void store_car(bool on_track, double speed) {
    snapshots.set_snapshot(
        Snapshot{std::make_shared<const Json>(Json{{"speed", speed}, {"is_on_track", on_track}}),
                 std::make_shared<const JsonRawVariableMap>(Json{{"IsOnTrack", on_track}})});
  }
  void tick() {
    std::string rig_id = "rig-7";
    supervisor.supervise_session(*snapshots.get_snapshot().telemetry, rig_id);
  }
  long lines(const std::string& line) const {
    const auto all = desktop.sink.lines();
    return std::count(all.begin(), all.end(), line);
  }
  long start_events() const {
    const auto calls = backend.calls();
    return std::count_if(calls.begin(), calls.end(),
                         [](const FakeBackend::Call& c) { return c.operation == "event"; });
  }

  FakeBackend backend;
  session::SessionSupervisor supervisor{state,
                                        env_loader,
                                        backend,
                                        kicks,
                                        workers,
                                        desktop.clock,
                                        Logger(desktop.sink, kDaemonLogger)};
};

const Json kLimits = {
    {"sessionLimits", {{"session_max_minutes", 1}, {"session_grace_period_finish_lap", true}}}};

TEST(CommandExecutor, EnterCarGivesASessionAlreadyOpenOneStartWhenTheCarMovesDuringTheSweep) {
  struct Case {
    const char* name;
    bool rolls_on_the_track;  // moving from the moment it is on the track (sleep 6)
  };
  // Rolling early in the sweep; or standing on the track until the wait's
  // test, so the clock starts in the tick right before the opening.
  for (const Case c :
       {Case{"rolling during the sweep", true}, Case{"rolling at the wait", false}}) {
    SCOPED_TRACE(c.name);
    EnterCarRig rig;
    rig.state.with([](DaemonFields& f) {
      f.session_active = true;  // restored by a sync, waiting for the driver
      f.session_id = "s-1";
      f.session_limits = {{"session_max_minutes", 1}};
    });
    rig.store_car(false, 0);
    auto sleeps = std::make_shared<int>(0);
    double moved_at = 0;
    rig.desktop.clock.on_sleep = [&, sleeps](double now) {
      const bool at_wait = rig.desktop.trace.events().back() == "sleep:0.25";
      if (++*sleeps == 6) rig.store_car(true, c.rolls_on_the_track ? 4.0 : 0.0);
      if (moved_at == 0 && (c.rolls_on_the_track ? *sleeps == 6 : at_wait)) {
        rig.store_car(true, 4.0);
        moved_at = now;
      }
      rig.tick();
    };

    rig.executor->execute("enter_car", kLimits);
    rig.desktop.clock.on_sleep = nullptr;
    const double opened_at = rig.desktop.clock.now();
    for (int i = 0; i < 20; ++i) {
      rig.desktop.clock.advance(0.05);
      rig.tick();
    }
    rig.workers.run_all();

    EXPECT_EQ(rig.lines(kMoving), 1);
    EXPECT_EQ(rig.start_events(), 1);
    EXPECT_EQ(rig.lines(kOpened), 1);
    const DaemonFields f = rig.state.read();
    EXPECT_TRUE(f.session_active);
    EXPECT_TRUE(f.session_timer_started);
    EXPECT_EQ(f.session_start_time, moved_at);
    EXPECT_EQ(f.session_enter_time, opened_at);
    EXPECT_EQ(f.session_limits,
              (Json{{"session_max_minutes", 1}, {"session_grace_period_finish_lap", true}}));
  }
}

TEST(CommandExecutor, EnterCarStartsAgainAClockStartedBeforeTheCommand) {
  EnterCarRig rig;
  const double earlier = rig.desktop.clock.now() - 30;
  rig.state.with([&](DaemonFields& f) {
    f.session_active = true;
    f.session_timer_started = true;
    f.session_start_time = earlier;
  });
  rig.store_car(true, 0);

  rig.executor->execute("enter_car", kLimits);
  EXPECT_FALSE(rig.state.read().session_timer_started);
  rig.store_car(true, 4.0);
  rig.tick();
  rig.workers.run_all();

  EXPECT_EQ(rig.lines(kMoving), 1);
  EXPECT_EQ(rig.start_events(), 1);
  EXPECT_EQ(rig.state.read().session_start_time, rig.desktop.clock.now());
}

}  // namespace
