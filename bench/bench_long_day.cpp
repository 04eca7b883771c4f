// Hours of a rig's day in a minute: the real main loop (reader, lap capture,
// session supervisor, recorder hand-over), a status document written every
// tick (two pollers at 10 Hz) and the recorder's writer, over a fake clock
// and the recorded session's memory image. Drivers follow one another
// (1-minute sessions, finish-lap grace, a lap every 15 s), the simulator goes
// away for 20 s every 10 minutes. Reports the loop thread's CPU per tick and
// the process's CPU per tick, for the first and the last simulated hour: a
// cost that grows with time or with ticks shows as a ratio above 1.
//
// QUORVANT_BENCH_HOURS sets the simulated hours (default 6). Linux only.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/simulator_window.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/snapshot.h"
#include "core/workers.h"
#include "daemon/main.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "fake_environment.h"
#include "fake_simulator.h"
#include "fake_window_service.h"
#include "local_api/status/status_document.h"
#include "memory_file_folder.h"
#include "platform/stop_signal.h"
#include "recording/recorder.h"
#include "recording_input.h"
#include "recording_kicks.h"
#include "session/lap_capture.h"
#include "session/session_supervisor.h"
#include "telemetry_image.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

constexpr double kTick = 0.05;
constexpr double kLapSeconds = 15;
constexpr double kOutageEvery = 600;
constexpr double kOutageSeconds = 20;

int simulated_hours() {
  const char* hours = std::getenv("QUORVANT_BENCH_HOURS");
  return hours != nullptr ? std::max(2, std::atoi(hours)) : 6;
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts the lines that show the day went as planned; keeps none.
class CountingSink final : public core::LogSink {
 public:
  void write(core::LogLevel, std::string_view, std::string_view message) override {
    clocks += message.starts_with("Driver is moving");
    laps += message.starts_with("Lap ") && message.find(" completed") != std::string_view::npos;
    kicks +=
        message.starts_with("[KICK]") && message.find("kicking driver") != std::string_view::npos;
    kicks += message.starts_with("[SESSION] Time expired") && message.ends_with("immediately.");
    reconnects += message.starts_with("Connected to iRacing");
  }
  void print_line(std::string_view) override {}

  std::atomic<int> clocks{0};
  std::atomic<int> laps{0};
  std::atomic<int> kicks{0};
  std::atomic<int> reconnects{0};
};

// Jobs are not run: the backend's posts and syncs cost their own threads, and
// the kick sequences' effect is played by the day itself.
class DroppedWorkers final : public core::Workers {
 public:
  void spawn(std::function<void()>) override {}
};

class ImageSimulatorFactory final : public platform::SimulatorFactory {
 public:
  explicit ImageSimulatorFactory(const TelemetryImage& image) : image_(image) {}
  bool available() const override { return true; }
  std::unique_ptr<platform::SimulatorInterface> create() override {
    return std::make_unique<FakeSimulator>(image_.memory());
  }

 private:
  const TelemetryImage& image_;
};

// The rig: the daemon's loop parts wired as the program wires them.
struct Rig {
  Rig()
      : image(recorded_session_image()),
        factory(*image),
        controls(env, core::Logger(sink, core::kControlsLogger)),
        window(windows, input, clock, core::Logger(sink, core::kControlsLogger)),
        supervisor(state, env_loader, backend, kicks, workers, clock,
                   core::Logger(sink, core::kDaemonLogger)),
        laps(state, backend, supervisor, workers, clock, core::Logger(sink, core::kDaemonLogger)),
        loop(daemon::MainLoopParts{clock, stop, env_loader, controls, factory, window, snapshots,
                                   state, backend, syncer, laps, supervisor, workers,
                                   core::Logger(sink, core::kDaemonLogger)}),
        document(state, snapshots, env_loader, clock),
        recorder(folder.handle(), clock, core::Logger(sink, core::kDaemonLogger),
                 recording::RecorderOptions{.keep_bytes = std::uint64_t{64} << 20}) {
    env.set("RIG_ID", "rig-day");
    loop.record_to(&recorder);
  }

  CountingSink sink;
  TempDir home;
  TempDir program_dir;
  FakeEnvironment env{home.path()};
  EventTrace trace;
  FakeClock clock;
  platform::StopSignal stop;
  std::unique_ptr<TelemetryImage> image;
  ImageSimulatorFactory factory;
  core::EnvLoader env_loader{env, program_dir.path(), false};
  controls::ControlsContext controls;
  FakeWindowService windows{nullptr};
  RecordingInput input{trace};
  controls::SimulatorWindow window;
  core::SnapshotStore snapshots;
  core::DaemonState state;
  FakeBackend backend;
  RecordingSyncer syncer;
  RecordingKicks kicks;
  DroppedWorkers workers;
  session::SessionSupervisor supervisor;
  session::LapCapture laps;
  daemon::MainLoop loop;
  local_api::StatusDocument document;
  MemoryFileFolder folder;
  recording::Recorder recorder;
};

// The driver's car and the queue, played between ticks.
class Day {
 public:
  explicit Day(Rig& rig) : rig_(rig), start_(rig.clock.now()) { open_session(); }

  void step() {
    const double now = rig_.clock.now();
    const double t = now - start_;
    const bool outage = std::fmod(t, kOutageEvery) > kOutageEvery - kOutageSeconds;
    auto& writer = rig_.image->writer();
    if (outage != away_) {
      away_ = outage;
      writer.set_connected(!outage);
    }
    const core::DaemonFields f = rig_.state.read();
    if (f.kick_in_progress && kicked_at_ == 0) kicked_at_ = now;
    if (kicked_at_ != 0 && now - kicked_at_ > 6) {
      // The sequence exited the car and the forced sync opened the next driver.
      kicked_at_ = 0;
      rig_.state.with([](core::DaemonFields& fields) { fields.kick_in_progress = false; });
      open_session();
    }
    if (!outage && kicked_at_ == 0 && !f.kick_in_progress && !f.session_active) {
      open_session();  // the sync brings the session back after an outage
    }
    const bool driving = kicked_at_ == 0 && now - opened_at_ > 3;
    if (driving && now >= next_lap_) {
      ++lap_;
      next_lap_ = now + kLapSeconds;
    }
    writer.set_value("Speed", driving ? 40.0 + std::fmod(t, 3.0) : 0.0);
    writer.set_value("IsOnTrack", driving ? 1.0 : 0.0);
    writer.set_value("Lap", static_cast<double>(lap_));
    if (driving && now > next_lap_ - kLapSeconds + 0.2) {
      writer.set_value("LapLastLapTime", kLapSeconds + 0.01 * static_cast<double>(lap_ % 7));
    }
    writer.set_value("SessionTime", t);
    writer.publish_tick();
  }

 private:
  void open_session() {
    const double now = rig_.clock.now();
    opened_at_ = now;
    next_lap_ = now + 3 + kLapSeconds;
    const bool grace = (++sessions_ % 3) != 0;
    rig_.state.with([&](core::DaemonFields& f) {
      f.session_active = true;
      f.session_timer_started = false;
      f.session_enter_time = now;
      f.kick_pending = false;
      f.session_limits = {{"session_max_minutes", 1}, {"session_grace_period_finish_lap", grace}};
      f.session_id = "s-" + std::to_string(sessions_);
      f.session_laps_completed = 0;
      f.best_session_lap = 0;
      f.pending_lap_capture.reset();
      f.pending_lap_wait = 0;
      f.prev_last_lap_time = 0;
    });
  }

  Rig& rig_;
  double start_;
  bool away_ = false;
  double opened_at_ = 0;
  double kicked_at_ = 0;
  double next_lap_ = 0;
  std::int64_t lap_ = 1;
  int sessions_ = 0;
};

struct HourCost {
  double loop_us_per_tick = 0;
  double process_us_per_tick = 0;
};

void BM_LongDay(benchmark::State& state) {
  const int hours = simulated_hours();
  std::vector<HourCost> costs;
  for (auto _ : state) {
    Rig rig;
    Day day(rig);
    std::string body;
    for (int hour = 0; hour < hours; ++hour) {
      const double loop_start = thread_cpu_seconds();
      const double process_start = process_cpu_seconds();
      const double clock_start = rig.clock.now();
      int ticks = 0;
      while (rig.clock.now() - clock_start < 3600) {
        day.step();
        rig.loop.tick();
        body.clear();
        rig.document.write(body);
        benchmark::DoNotOptimize(body.data());
        ++ticks;
      }
      rig.recorder.drain();
      std::fprintf(stderr, "  %d clock starts, %d laps, %d kicks, %d connects so far\n",
                   rig.sink.clocks.load(), rig.sink.laps.load(), rig.sink.kicks.load(),
                   rig.sink.reconnects.load());
      costs.push_back({1e6 * (thread_cpu_seconds() - loop_start) / ticks,
                       1e6 * (process_cpu_seconds() - process_start) / ticks});
      std::fprintf(stderr, "hour %d: %d passes, loop %.1f us a pass, process %.1f us a pass\n",
                   hour + 1, ticks, costs.back().loop_us_per_tick,
                   costs.back().process_us_per_tick);
    }
  }
  const HourCost& first = costs.front();
  const HourCost& last = costs.back();
  state.counters["first_hour_loop_us"] = first.loop_us_per_tick;
  state.counters["last_hour_loop_us"] = last.loop_us_per_tick;
  state.counters["loop_last_over_first"] = last.loop_us_per_tick / first.loop_us_per_tick;
  state.counters["process_last_over_first"] = last.process_us_per_tick / first.process_us_per_tick;
}
BENCHMARK(BM_LongDay)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
