// GET /stream on a full-grid race (snapshots read with the real reader from
// the full-grid image, a 145 KB document), in process: a publisher thread
// stores one snapshot, then sleeps 50 ms, as the daemon's loop does.
//   - latency from a snapshot's publication (the store's call) to a client's
//     receipt of its message, 10 clients at 20 Hz, 5 scalars or the whole
//     document, over SSE (a plain socket) and WebSocket (Beast's client);
//     and 10 WebSocket clients of 5 scalars at hz 20, 10, 5, 4 and 2;
//   - the server thread's CPU: idle, two overlays streaming 10 members at 20
//     Hz, two overlays polling the whole document at 10 Hz;
//   - GET /status latency with 10 pollers back to back, with and without 32
//     streams open;
//   - 10 clients while one more stops reading for 30 s: their latency, and
//     the process's resident memory before and after;
//   - the write path's cost per client: 2 clients of ten members, then 32,
//     over SSE, WebSocket and a floor thread that sends one prebuilt event
//     per client: the server thread's CPU and allocations for each
//     client-message the 30 more clients add.
// Each case runs QUORVANT_BENCH_SECONDS (default 10; the stalled case 30).
// Linux only.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "counting_operator_new.h"
#include "floor_stream.h"
#include "full_grid_image.h"
#include "local_api/local_server.h"
#include "local_api_world.h"
#include "status_client.h"
#include "stream_reader.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;

namespace {

using Clock = std::chrono::steady_clock;
using Transport = StreamReader::Transport;

// Five scalars and ten members, as an overlay asks for them.
constexpr const char* kFiveScalars =
    "/stream?fields=raw_telemetry.Speed,raw_telemetry.Gear,raw_telemetry.Lap,"
    "raw_telemetry.RPM,time_remaining_sec";
constexpr const char* kTenMembers =
    "/stream?fields=raw_telemetry.Speed,raw_telemetry.Gear,raw_telemetry.Lap,"
    "raw_telemetry.RPM,raw_telemetry.CarIdxLapDistPct,raw_telemetry.CarIdxPosition,"
    "raw_telemetry.SessionTimeRemain,session_active,time_remaining_sec,is_connected";

std::chrono::seconds run_time(int fallback = 10) {
  const char* seconds = std::getenv("QUORVANT_BENCH_SECONDS");
  return std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : fallback);
}

double thread_cpu_seconds(std::thread& thread) {
  clockid_t clock;
  timespec used{};
  if (::pthread_getcpuclockid(thread.native_handle(), &clock) == 0) ::clock_gettime(clock, &used);
  return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

double rss_mb() {
  std::ifstream file("/proc/self/status");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

const std::vector<Snapshot>& race() {
  static const std::vector<Snapshot> snapshots = full_grid_snapshots(40, 20);
  return snapshots;
}

// The server with its world, and a publisher that notes when each snapshot
// (by its number) was stored.
class StreamRig {
 public:
  explicit StreamRig(const LocalServerLimits& limits = {})
      : server_(world_.services(), 0, errors_, limits) {
    world_.state.with([](DaemonFields& f) { f.connected = f.session_active = true; });
    world_.snapshots.set_snapshot(race()[0]);
    thread_ = std::thread([this] {
      server_allocations_ = &quorvant::testing::thread_allocations();
      server_.run();
    });
    publisher_ = std::thread([this] { publish(); });
  }
  ~StreamRig() {
    stopping_ = true;
    publisher_.join();
    server_.stop();
    thread_.join();
  }
  unsigned short port() const { return server_.port(); }
  double server_cpu_seconds() { return thread_cpu_seconds(thread_); }
  std::uint64_t server_allocations() const {
    const auto* counted = server_allocations_.load();
    return counted != nullptr ? counted->load() : 0;
  }

  // When snapshot `seq` was stored; nullopt when unknown.
  std::optional<Clock::time_point> published_at(long long seq) const {
    if (seq <= 1 || seq >= static_cast<long long>(kMostSnapshots)) return std::nullopt;
    const auto ticks = published_at_[seq].load();
    if (ticks == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(ticks));
  }

 private:
  void publish() {
    for (std::size_t seq = 2; !stopping_ && seq < kMostSnapshots; ++seq) {
      const Snapshot& next = race()[seq % race().size()];
      published_at_[seq] = Clock::now().time_since_epoch().count();
      world_.snapshots.set_snapshot(next);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  LocalApiWorld world_;
  std::ostringstream errors_;
  LocalServer server_;
  std::thread thread_;
  std::atomic<const std::atomic<std::uint64_t>*> server_allocations_{nullptr};
  static constexpr std::size_t kMostSnapshots = 1 << 16;
  std::unique_ptr<std::atomic<Clock::rep>[]> published_at_ =
      std::make_unique<std::atomic<Clock::rep>[]>(kMostSnapshots);
  std::atomic<bool> stopping_{false};
  std::thread publisher_;
};

// Latencies in ms, sorted when read.
class Latencies {
 public:
  void add(double ms) {
    std::lock_guard lock(mutex_);
    ms_.push_back(ms);
  }
  double at(double q) {
    std::lock_guard lock(mutex_);
    std::sort(ms_.begin(), ms_.end());
    return ms_.empty() ? 0 : ms_[static_cast<std::size_t>(q * (ms_.size() - 1))];
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return ms_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<double> ms_;
};

// `count` clients of `target`, each counting the first receipt of every
// snapshot's message; also the size of the last message.
class Clients {
 public:
  Clients(StreamRig& rig, Transport transport, const char* target, int count)
      : Clients(rig.port(), &rig, transport, target, count) {}
  // Of a server that is not the rig (no latencies then).
  Clients(unsigned short port, Transport transport, int count)
      : Clients(port, nullptr, transport, "/stream", count) {}

  Latencies latencies;
  std::size_t bytes() const { return bytes_; }
  // Every message received, heartbeats and repeats too.
  std::size_t received() const { return received_; }

  // Waits (at most 30 s) until every client has its first message: with a
  // listen backlog of 5, clients that connect at once can wait seconds for a
  // retried connect, and pollers started meanwhile keep the backlog full.
  void wait_until_joined() const {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (joined_ < readers_.size() && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  Clients(unsigned short port, StreamRig* rig, Transport transport, const char* target, int count) {
    for (int i = 0; i < count; ++i) {
      auto last_seq = std::make_shared<long long>(-1);
      readers_.push_back(std::make_unique<StreamReader>(
          transport, port, target,
          [this, rig, last_seq](std::string_view message, Clock::time_point received) {
            const long long seq = message_seq(message);
            bytes_ = message.size();
            ++received_;
            if (*last_seq == -1) ++joined_;
            if (seq <= *last_seq) return;  // a heartbeat, or the message of joining
            *last_seq = seq;
            if (rig == nullptr) return;
            if (const auto published = rig->published_at(seq)) {
              latencies.add(
                  std::chrono::duration<double, std::milli>(received - *published).count());
            }
          }));
    }
  }

  std::atomic<std::size_t> joined_{0};
  std::atomic<std::size_t> bytes_{0};
  std::atomic<std::size_t> received_{0};
  std::vector<std::unique_ptr<StreamReader>> readers_;
};

// Args: transport (0 SSE, 1 WebSocket), selection (0 five scalars, 1 whole).
void BM_PublicationToReceipt(benchmark::State& bench) {
  const Transport transport = bench.range(0) == 0 ? Transport::sse : Transport::websocket;
  const char* target = bench.range(1) == 0 ? kFiveScalars : "/stream";
  StreamRig rig;
  std::optional<Clients> clients;
  for (auto _ : bench) {
    clients.emplace(rig, transport, target, 10);
    clients->wait_until_joined();
    std::this_thread::sleep_for(run_time());
  }
  bench.counters["p50_ms"] = clients->latencies.at(0.50);
  bench.counters["p99_ms"] = clients->latencies.at(0.99);
  bench.counters["max_ms"] = clients->latencies.at(1.0);
  bench.counters["messages"] = static_cast<double>(clients->latencies.count());
  bench.counters["message_bytes"] = static_cast<double>(clients->bytes());
  bench.SetLabel(std::string(transport == Transport::sse ? "SSE" : "WebSocket") +
                 (bench.range(1) == 0 ? ", 5 scalars" : ", whole document"));
}
BENCHMARK(BM_PublicationToReceipt)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Arg: hz. Ten WebSocket clients of five scalars at that pace: a message
// is written with the first snapshot the pace lets through, so its latency
// is the one at 20 Hz.
void BM_PacedPublicationToReceipt(benchmark::State& bench) {
  const std::string target = std::string(kFiveScalars) + "&hz=" + std::to_string(bench.range(0));
  StreamRig rig;
  std::optional<Clients> clients;
  for (auto _ : bench) {
    clients.emplace(rig, Transport::websocket, target.c_str(), 10);
    clients->wait_until_joined();
    const std::size_t before = clients->latencies.count();
    std::this_thread::sleep_for(run_time());
    bench.counters["per_client_s"] = static_cast<double>(clients->latencies.count() - before) / 10 /
                                     static_cast<double>(run_time().count());
  }
  bench.counters["p50_ms"] = clients->latencies.at(0.50);
  bench.counters["p99_ms"] = clients->latencies.at(0.99);
  bench.SetLabel("WebSocket, 5 scalars, hz=" + std::to_string(bench.range(0)));
}
BENCHMARK(BM_PacedPublicationToReceipt)
    ->Arg(20)
    ->Arg(10)
    ->Arg(5)
    ->Arg(4)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Arg: 0 idle, 1 two overlays streaming 10 members at 20 Hz (SSE), 2 two
// overlays polling the whole document at 10 Hz.
void BM_ServerCpu(benchmark::State& bench) {
  StreamRig rig;
  std::optional<Clients> streams;
  std::vector<std::thread> pollers;
  std::atomic<bool> stopping{false};
  if (bench.range(0) == 1) {
    streams.emplace(rig, Transport::sse, kTenMembers, 2);
    streams->wait_until_joined();
  }
  if (bench.range(0) == 2) {
    for (int i = 0; i < 2; ++i) {
      pollers.emplace_back([&rig, &stopping] {
        for (auto next = Clock::now(); !stopping; next += std::chrono::milliseconds(100)) {
          benchmark::DoNotOptimize(get_status(rig.port()));
          std::this_thread::sleep_until(next + std::chrono::milliseconds(100));
        }
      });
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double cpu = 0;
  double seconds = 0;
  for (auto _ : bench) {
    const double before = rig.server_cpu_seconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(run_time());
    cpu = rig.server_cpu_seconds() - before;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  stopping = true;
  for (auto& poller : pollers) poller.join();
  bench.counters["server_cpu_percent"] = 100 * cpu / seconds;
  if (streams) bench.counters["message_bytes"] = static_cast<double>(streams->bytes());
  const char* labels[] = {"idle", "2 streams of 10 members at 20 Hz", "2 pollers at 10 Hz"};
  bench.SetLabel(labels[bench.range(0)]);
}
BENCHMARK(BM_ServerCpu)->DenseRange(0, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Arg: streams open (5 scalars, SSE) beside 10 pollers of GET /status back
// to back.
void BM_StatusPollersBesideStreams(benchmark::State& bench) {
  StreamRig rig;
  std::optional<Clients> streams;
  if (bench.range(0) > 0) {
    streams.emplace(rig, Transport::sse, kFiveScalars, static_cast<int>(bench.range(0)));
    streams->wait_until_joined();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Latencies polls;
  for (auto _ : bench) {
    const auto end = Clock::now() + run_time();
    std::vector<std::thread> pollers;
    for (int i = 0; i < 10; ++i) {
      pollers.emplace_back([&] {
        while (Clock::now() < end) {
          const auto start = Clock::now();
          benchmark::DoNotOptimize(get_status(rig.port()));
          polls.add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
      });
    }
    for (auto& poller : pollers) poller.join();
  }
  bench.counters["status_p50_ms"] = polls.at(0.50);
  bench.counters["status_p99_ms"] = polls.at(0.99);
  bench.counters["requests"] = static_cast<double>(polls.count());
  if (streams) {
    bench.counters["stream_p50_ms"] = streams->latencies.at(0.50);
    bench.counters["stream_p99_ms"] = streams->latencies.at(0.99);
    bench.counters["stream_messages"] = static_cast<double>(streams->latencies.count());
  }
}
BENCHMARK(BM_StatusPollersBesideStreams)
    ->Arg(0)
    ->Arg(32)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Arg: 1 when an eleventh client (the whole document) stops reading.
void BM_OneClientStopsReading(benchmark::State& bench) {
  StreamRig rig;
  Clients clients(rig, Transport::sse, kFiveScalars, 10);
  clients.wait_until_joined();
  double rss_before = 0;
  double rss_after = 0;
  for (auto _ : bench) {
    rss_before = rss_mb();
    std::optional<StalledStream> stalled;
    if (bench.range(0) == 1) stalled.emplace(rig.port(), "/stream");
    std::this_thread::sleep_for(run_time(30));
    rss_after = rss_mb();
  }
  bench.counters["p50_ms"] = clients.latencies.at(0.50);
  bench.counters["p99_ms"] = clients.latencies.at(0.99);
  bench.counters["rss_change_MB"] = rss_after - rss_before;
  bench.SetLabel(bench.range(0) == 1 ? "one client stalled" : "none stalled");
}
BENCHMARK(BM_OneClientStopsReading)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// What a server thread spent over one window: CPU seconds, allocations and
// the messages its clients received.
struct Window {
  double cpu = 0;
  double allocations = 0;
  double messages = 0;
};

template <class Cpu, class Allocations>
Window measure(Cpu cpu, Allocations allocations, const std::vector<Clients*>& clients) {
  auto received = [&clients] {
    std::size_t total = 0;
    for (const auto* group : clients) total += group->received();
    return total;
  };
  const double cpu_before = cpu();
  const auto allocations_before = allocations();
  const auto received_before = received();
  std::this_thread::sleep_for(run_time());
  return {cpu() - cpu_before, static_cast<double>(allocations() - allocations_before),
          static_cast<double>(received() - received_before)};
}

// The size of a ten-member message on the full grid, for the floor's.
std::size_t ten_member_bytes() {
  StreamRig rig;
  Clients one(rig, Transport::sse, kTenMembers, 1);
  one.wait_until_joined();
  return one.bytes() + std::string_view("data: \n\n").size();
}

// Arg: 0 SSE, 1 WebSocket, 2 the floor. Two clients of ten members (two
// overlays), then 30 more: what each client-message of the 30 costs.
void BM_MarginalClientCost(benchmark::State& bench) {
  const int kind = static_cast<int>(bench.range(0));
  const Transport transport = kind == 1 ? Transport::websocket : Transport::sse;
  std::optional<StreamRig> rig;
  std::optional<FloorStream> floor;
  if (kind == 2) {
    floor.emplace(ten_member_bytes());
  } else {
    rig.emplace();
  }
  const unsigned short port = rig ? rig->port() : floor->port();
  auto cpu = [&] { return rig ? rig->server_cpu_seconds() : floor->cpu_seconds(); };
  auto allocations = [&] { return rig ? rig->server_allocations() : floor->allocations(); };
  auto clients = [&](int count) {
    return rig ? std::make_unique<Clients>(*rig, transport, kTenMembers, count)
               : std::make_unique<Clients>(port, transport, count);
  };
  Window two;
  Window all;
  for (auto _ : bench) {
    const auto overlays = clients(2);
    overlays->wait_until_joined();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    two = measure(cpu, allocations, {overlays.get()});
    const auto more = clients(30);
    more->wait_until_joined();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    all = measure(cpu, allocations, {overlays.get(), more.get()});
  }
  const double added = all.messages - two.messages;
  bench.counters["marginal_us_per_client_message"] = 1e6 * (all.cpu - two.cpu) / added;
  bench.counters["marginal_allocations_per_client_message"] =
      (all.allocations - two.allocations) / added;
  bench.counters["allocations_per_client_message_32"] = all.allocations / all.messages;
  bench.counters["two_overlays_cpu_percent"] = 100 * two.cpu / run_time().count();
  bench.counters["cpu_percent_32"] = 100 * all.cpu / run_time().count();
  const char* labels[] = {"SSE", "WebSocket", "floor (prebuilt event, one send per client)"};
  bench.SetLabel(labels[kind]);
}
BENCHMARK(BM_MarginalClientCost)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

// Bytes this network namespace's loopback has carried as TCP payload
// (/proc/net/dev: /sys shows the namespace it was mounted in): its bytes less
// 66 a packet (Ethernet 14, IPv4 20, TCP with timestamps 32).
double loopback_payload_bytes() {
  std::ifstream file("/proc/net/dev");
  for (std::string line; std::getline(file, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || line.substr(0, colon).find("lo") == std::string::npos) {
      continue;
    }
    std::istringstream fields(line.substr(colon + 1));
    double value[10] = {};
    for (double& v : value) fields >> v;
    return value[8] - 66 * value[9];  // transmitted bytes, packets
  }
  return 0;
}

// Args: clients (2 or 10), selection (0 ten members, 1 whole document),
// compression (0 none offered; 1, 2: level 1, 6 with context takeover; 3, 4:
// level 1, 6 without). WebSocket, loopback compressed like any other peer.
void BM_DeflatedStreams(benchmark::State& bench) {
  static constexpr int kLevels[] = {0, 1, 6, 1, 6};
  const auto mode = static_cast<std::size_t>(bench.range(2));
  LocalServerLimits limits;
  limits.stream_deflate.on_loopback = true;
  limits.stream_deflate.level = limits.stream_deflate.whole_document_level = kLevels[mode];
  limits.stream_deflate.context_takeover = mode <= 2;
  const char* target = bench.range(1) == 0 ? kTenMembers : "/stream";
  StreamRig rig(limits);
  const double rss_before = rss_mb();
  std::optional<Clients> clients;
  for (auto _ : bench) {
    clients.emplace(rig, mode == 0 ? Transport::websocket : Transport::websocket_deflate, target,
                    static_cast<int>(bench.range(0)));
    clients->wait_until_joined();
    const std::size_t messages = clients->latencies.count();
    const double bytes = loopback_payload_bytes();
    const double cpu = rig.server_cpu_seconds();
    std::this_thread::sleep_for(run_time());
    const double seconds = static_cast<double>(run_time().count());
    bench.counters["wire_bytes_a_message"] =
        (loopback_payload_bytes() - bytes) /
        static_cast<double>(clients->latencies.count() - messages);
    bench.counters["server_cpu_pct"] = (rig.server_cpu_seconds() - cpu) / seconds * 100;
    bench.counters["rss_added_mb"] = rss_mb() - rss_before;
  }
  bench.counters["message_bytes"] = static_cast<double>(clients->bytes());
  bench.counters["p99_ms"] = clients->latencies.at(0.99);
  static constexpr const char* kModes[] = {"none", "level 1, takeover", "level 6, takeover",
                                           "level 1, no takeover", "level 6, no takeover"};
  bench.SetLabel(std::to_string(bench.range(0)) + " clients, " +
                 (bench.range(1) == 0 ? "10 members, " : "whole document, ") + kModes[mode]);
}
BENCHMARK(BM_DeflatedStreams)
    ->ArgsProduct({{2, 10}, {0, 1}, {0, 1, 2, 3, 4}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
