// The daemon's footprint on a rig: the real program, run on a full-grid race
// (300 variables, 64-car arrays, 60 drivers) that a simulator thread moves 60
// times a second, with no overlay (the idle tick) and with two overlays
// polling GET /status at 10 Hz, with two overlays streaming 10 members at
// 20 Hz, and with recording on against off (the second argument: --record
// into a temporary folder); and idle or streaming with a Prometheus scraper
// reading GET /metrics at 1 Hz (and at 100 Hz, where the cost of one scrape
// stands out of the noise). Reports the daemon's CPU (percent of one core,
// from /proc) and its resident memory.
//
// Each case runs 30 s (QUORVANT_BENCH_SECONDS changes it). The cases beside
// the floor (floor/rig_floor.cpp, the least a daemon must do) run both
// programs on the same race and measure them in alternating windows of
// QUORVANT_BENCH_SECONDS / 3, three rounds (QUORVANT_BENCH_ROUNDS), and give
// the ratio of their CPU: the median and the range of the rounds. The daemon takes
// port 3009 and DISPLAY from this environment: run it under an X server to
// count the window lookups a rig makes. The backend is absent (every telemetry
// post fails) unless QUORVANT_BENCH_BACKEND=1 runs its stand-in on port 3008.
// Linux only.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "full_grid_image.h"
#include "metrics_format.h"
#include "process_cpu.h"
#include "raw_client.h"
#include "status_client.h"
#include "stream_reader.h"
#include "telemetry_writer/posix/telemetry_memory_file.h"
#include "temp_dir.h"

using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned short kPort = 3009;

// What an overlay streams: 10 members at 20 Hz.
constexpr const char* kTenMembers =
    "/stream?fields=raw_telemetry.Speed,raw_telemetry.Gear,raw_telemetry.Lap,"
    "raw_telemetry.RPM,raw_telemetry.CarIdxLapDistPct,raw_telemetry.CarIdxPosition,"
    "raw_telemetry.SessionTimeRemain,session_active,time_remaining_sec,is_connected";

std::chrono::seconds run_time() {
  const char* seconds = std::getenv("QUORVANT_BENCH_SECONDS");
  return std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 30);
}

// The daemon under measure: QUORVANT_BENCH_DAEMON names another build of it
// (an older one, to compare), else this build's.
std::string daemon_binary() {
  const char* binary = std::getenv("QUORVANT_BENCH_DAEMON");
  return binary != nullptr && *binary != '\0' ? binary : QUORVANT_DAEMON_BINARY;
}

// QUORVANT_BENCH_BACKEND=1 runs the backend stand-in on its port beside the
// daemon, as a rig has its backend; without it every telemetry post fails.
bool with_backend() {
  const char* backend = std::getenv("QUORVANT_BENCH_BACKEND");
  return backend != nullptr && std::string_view(backend) == "1";
}

// A line of /proc/<pid>/status, in kB ("VmRSS", "VmHWM").
double status_kb(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
  }
  return 0;
}

// Repeats `step` every `period` on a thread of its own while it lives.
class Ticker {
 public:
  template <class Step>
  Ticker(Clock::duration period, Step step)
      : thread_([this, period, step]() mutable {
          for (auto next = Clock::now(); !stopping_; next += period) {
            step();
            std::this_thread::sleep_until(next + period);
          }
        }) {}
  ~Ticker() {
    stopping_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A race in a memory file, stepped at 60 Hz, and the daemon reading it.
class Rig {
 public:
  explicit Rig(bool record)
      : memory_(folder_.path() / "sim-memory", FullGridSimulator::image_size()),
        simulator_(memory_.memory()) {
    memory_.publish();
    race_.emplace(std::chrono::microseconds(16'667), [this] { simulator_.step(20); });
#ifdef QUORVANT_BACKEND_EMULATOR_BINARY
    if (with_backend()) {
      backend_.emplace(QUORVANT_BACKEND_EMULATOR_BINARY, std::vector<std::string>{});
      if (!backend_->wait_for_output("Backend emulator listening", std::chrono::seconds(10))) {
        throw std::runtime_error("the backend stand-in did not start\n" + backend_->errors());
      }
    }
#endif
    std::vector<std::string> args;
    if (record) args = {"--record", (folder_.path() / "recordings").string()};
    daemon_.emplace(daemon_binary(), args,
                    std::map<std::string, std::string>{
                        {"HOME", folder_.path().string()},
                        {"QUORVANT_SIM_MEMORY", (folder_.path() / "sim-memory").string()},
                        {"RIG_ID", "bench-rig"}});
    if (!daemon_->wait_for_output("Started local telemetry API on port 3009",
                                  std::chrono::seconds(10))) {
      throw std::runtime_error("the daemon did not start (is port 3009 taken?)\n" +
                               daemon_->errors());
    }
  }

  pid_t pid() const {
    return daemon_->pid();
  }

  // The floor of an idle rig on the same memory, with the same home.
  std::unique_ptr<ChildProcess> start_floor() const {
    auto floor = std::make_unique<ChildProcess>(
        QUORVANT_FLOOR_BINARY, std::vector<std::string>{},
        std::map<std::string, std::string>{
            {"HOME", folder_.path().string()},
            {"QUORVANT_SIM_MEMORY", (folder_.path() / "sim-memory").string()}});
    if (!floor->wait_for_output("rig floor reading", std::chrono::seconds(10))) {
      throw std::runtime_error("the floor did not start\n" + floor->errors());
    }
    return floor;
  }

  // Bytes in the recording folder.
  double recorded_bytes() const {
    double bytes = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder_.path() / "recordings", error)) {
      bytes += static_cast<double>(entry.file_size());
    }
    return bytes;
  }

 private:
  TempDir folder_;
  TelemetryMemoryFile memory_;
  FullGridSimulator simulator_;
  std::optional<Ticker> race_;
  std::optional<ChildProcess> backend_;
  std::optional<ChildProcess> daemon_;  // last, so it stops before the race, as on a rig
};

// Runs the case for the run's length and reports the daemon's CPU and memory,
// and `answers` (answers or messages the overlays got) a second; the
// seconds measured.
double measure(benchmark::State& bench, const Rig& rig, const std::atomic<long>& answers) {
  double cpu = 0;
  double seconds = 0;
  for (auto _ : bench) {
    const long answers_before = answers;
    const double cpu_before = process_cpu_seconds(rig.pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(run_time());
    cpu = process_cpu_seconds(rig.pid()) - cpu_before;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bench.counters["answers_per_s"] = static_cast<double>(answers - answers_before) / seconds;
  }
  bench.counters["cpu_percent"] = 100 * cpu / seconds;
  bench.counters["rss_MB"] = status_kb(rig.pid(), "VmRSS") / 1024;
  bench.counters["peak_rss_MB"] = status_kb(rig.pid(), "VmHWM") / 1024;
  bench.SetLabel(std::getenv("DISPLAY") != nullptr ? "with an X display" : "headless");
  return seconds;
}

// Args: overlays polling GET /status at 10 Hz; recording (1) or not (0).
void BM_DaemonOnFullGrid(benchmark::State& bench) {
  Rig rig(bench.range(1) != 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past start-up
  std::atomic<long> answers{0};
  std::vector<std::unique_ptr<Ticker>> overlays;
  for (int i = 0; i < bench.range(0); ++i) {
    overlays.push_back(std::make_unique<Ticker>(std::chrono::milliseconds(100), [&answers] {
      if (get_status(kPort).starts_with("HTTP/1.0 200 ")) ++answers;
    }));
  }
  const double seconds = measure(bench, rig, answers);
  overlays.clear();
  if (bench.range(1) != 0) {
    bench.counters["recorded_MB_per_hour"] = rig.recorded_bytes() / 1e6 * 3600 / (seconds + 2);
  }
}
BENCHMARK(BM_DaemonOnFullGrid)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({2, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// `count` overlays streaming 10 members at 20 Hz over Server-Sent Events,
// counting their messages.
std::vector<std::unique_ptr<StreamReader>> streaming_overlays(int count,
                                                              std::atomic<long>& messages) {
  std::vector<std::unique_ptr<StreamReader>> overlays;
  for (int i = 0; i < count; ++i) {
    overlays.push_back(std::make_unique<StreamReader>(
        StreamReader::Transport::sse, kPort, kTenMembers,
        [&messages](std::string_view, Clock::time_point) { ++messages; }));
  }
  return overlays;
}

// Arg: overlays streaming 10 members at 20 Hz over Server-Sent Events.
void BM_DaemonOnFullGridStreaming(benchmark::State& bench) {
  Rig rig(false);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past start-up
  std::atomic<long> messages{0};
  auto overlays = streaming_overlays(static_cast<int>(bench.range(0)), messages);
  measure(bench, rig, messages);
  overlays.clear();
}
int rounds() {
  const char* rounds = std::getenv("QUORVANT_BENCH_ROUNDS");
  return rounds != nullptr ? std::max(1, std::atoi(rounds)) : 3;
}

// Percent of a core that `pid` takes over `window`.
double cpu_percent_over(pid_t pid, Clock::duration window) {
  const double seconds = std::chrono::duration<double>(window).count();
  const double cpu = process_cpu_seconds_over(pid, seconds);
  if (cpu < 0) throw std::runtime_error("perf stat cannot count the process");
  return 100 * cpu / seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The daemon beside the floor, both reading the same race throughout; the
// windows alternate between them (daemon first in odd rounds, floor first in
// even ones), so a change in the machine's load meets both alike.
// Arg: overlays streaming 10 members at 20 Hz (0: idle).
void BM_DaemonBesideTheFloor(benchmark::State& bench) {
  Rig rig(false);
  const auto floor = rig.start_floor();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past start-up
  std::atomic<long> messages{0};
  auto overlays = streaming_overlays(static_cast<int>(bench.range(0)), messages);
  const auto window = run_time() / 3;
  std::vector<double> daemon, floor_cpu, ratios;
  for (auto _ : bench) {
    for (int round = 0; round < rounds(); ++round) {
      double daemon_percent = 0, floor_percent = 0;
      if (round % 2 == 0) {
        daemon_percent = cpu_percent_over(rig.pid(), window);
        floor_percent = cpu_percent_over(floor->pid(), window);
      } else {
        floor_percent = cpu_percent_over(floor->pid(), window);
        daemon_percent = cpu_percent_over(rig.pid(), window);
      }
      daemon.push_back(daemon_percent);
      floor_cpu.push_back(floor_percent);
      ratios.push_back(daemon_percent / floor_percent);
    }
  }
  overlays.clear();
  bench.counters["daemon_percent"] = median(daemon);
  bench.counters["floor_percent"] = median(floor_cpu);
  bench.counters["ratio"] = median(ratios);
  bench.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  bench.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  bench.SetLabel(bench.range(0) == 0 ? "idle" : std::to_string(bench.range(0)) + " overlays");
}
BENCHMARK(BM_DaemonBesideTheFloor)
    ->Arg(0)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_DaemonOnFullGridStreaming)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// A scraper's GET /metrics round trips, in milliseconds, and whether each
// scrape was sound.
struct Scrapes {
  std::mutex mutex;
  std::vector<double> ms;
  long faulty = 0;
};

// Args: overlays streaming as above; scrapes of GET /metrics a second (0: none).
void BM_DaemonOnFullGridScraped(benchmark::State& bench) {
  Rig rig(false);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past start-up
  std::atomic<long> messages{0};
  auto overlays = streaming_overlays(static_cast<int>(bench.range(0)), messages);
  Scrapes scrapes;
  std::optional<Ticker> scraper;
  if (bench.range(1) > 0) {
    scraper.emplace(std::chrono::microseconds(1'000'000 / bench.range(1)), [&scrapes] {
      const auto start = Clock::now();
      const std::string answer = round_trip(kPort, "GET /metrics HTTP/1.1\r\nHost: rig\r\n\r\n");
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      const auto body = answer.find("\r\n\r\n");
      const bool sound = answer.starts_with("HTTP/1.0 200 ") && body != std::string::npos &&
                         metrics_format_faults(std::string_view(answer).substr(body + 4)).empty();
      const std::lock_guard lock(scrapes.mutex);
      scrapes.ms.push_back(ms);
      scrapes.faulty += sound ? 0 : 1;
    });
  }
  measure(bench, rig, messages);
  scraper.reset();
  overlays.clear();
  if (!scrapes.ms.empty()) {
    std::sort(scrapes.ms.begin(), scrapes.ms.end());
    bench.counters["scrapes"] = static_cast<double>(scrapes.ms.size());
    bench.counters["scrape_p50_ms"] = scrapes.ms[scrapes.ms.size() / 2];
    bench.counters["scrape_p99_ms"] = scrapes.ms[scrapes.ms.size() * 99 / 100];
    bench.counters["faulty_scrapes"] = static_cast<double>(scrapes.faulty);
  }
}
BENCHMARK(BM_DaemonOnFullGridScraped)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 100})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 100})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({2, 100})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
