// GET /status on a full-grid document (about 66 KB): building the document,
// serving it one request after another, and to 10 concurrent pollers. A
// minimal server that writes the same bytes from memory and closes each
// connection stands in for a static file server as the ceiling.
//
// Real polling meets a new snapshot at almost every request (one per tick,
// 20 a second, against pollers at 10 Hz): the benchmarks named
// *NewSnapshot*, and BM_BuildDocumentFromReadSnapshot, read their snapshots
// with the real reader from the full-grid image (a document of about 145 KB)
// and run our server and the static one side by side in the same run, and
// nginx serving the same body as a static file when it is installed (found
// in /usr/sbin or named by QUORVANT_BENCH_NGINX). One request after another
// and the 10 pollers run with a blocking client and with one that connects
// without blocking and sends once writable, as browsers and wrk do; wrk
// itself runs against the three when it is installed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/logging.h"
#include "core/snapshot.h"
#include "fake_environment.h"
#include "full_grid_image.h"
#include "local_api/local_server.h"
#include "local_api/status/status_document.h"
#include "nginx_server.h"
#include "status_client.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

namespace fs = std::filesystem;

// ---- the world around the server ----------------------------------------

class NullSink final : public LogSink {
 public:
  void write(LogLevel, std::string_view, std::string_view) override {}
  void print_line(std::string_view) override {}
};

class NoCommands final : public HardwareCommands {
 public:
  void execute(const std::string&, const Json&) override {}
};

class NoKicks final : public KickRunner {
 public:
  void kick_and_advance(const std::string&) override {}
  void kick_and_miss_session(const std::string&) override {}
};

class NoWorkers final : public Workers {
 public:
  void spawn(std::function<void()>) override {}
};

// A full grid: 300 variables (80 of them 64-car arrays), session info with
// 60 drivers.
Snapshot full_grid_snapshot(int tick) {
  Json raw = Json::object();
  for (int v = 0; v < 80; ++v) {
    Json cars = Json::array();
    for (int car = 0; car < 64; ++car) cars.push_back(car * 0.015625 + v + tick * 1e-3);
    raw[fmt::format("CarIdxVar{}", v)] = std::move(cars);
  }
  for (int v = 0; v < 220; ++v) raw[fmt::format("Variable{}", v)] = v * 1.25 + tick;
  Json drivers = Json::array();
  for (int d = 0; d < 60; ++d) {
    drivers.push_back(Json{{"CarIdx", d},
                           {"UserName", fmt::format("Driver Number {}", d)},
                           {"UserID", 100000 + d},
                           {"CarNumber", std::to_string(d)},
                           {"CarScreenName", "Dallara F3"},
                           {"IRating", 1500 + d},
                           {"LicString", "A 4.99"}});
  }
  raw["DriverInfo"] = Json{{"DriverCarIdx", 0}, {"Drivers", std::move(drivers)}};
  raw["WeekendInfo"] = Json{{"TrackName", "monza full"}, {"TrackLength", "5.75 km"}};
  raw["SessionInfo"] = Json{{"Sessions", Json::array({Json{{"SessionType", "Practice"}}})}};
  Json telemetry = Json::object();
  for (int f = 0; f < 40; ++f) telemetry[fmt::format("field_{}", f)] = f * 0.5 + tick;
  return Snapshot{std::make_shared<const Json>(std::move(telemetry)),
                  std::make_shared<const JsonRawVariableMap>(std::move(raw))};
}

class Temporary {
 public:
  Temporary() : path_(fs::temp_directory_path() / fmt::format("quorvant-bench-{}", ::getpid())) {
    fs::create_directories(path_ / ".quorvant");
    fs::create_directories(path_ / "program");  // where the executable would be
    const fs::path env_file = path_ / ".quorvant" / ".env.local";
    std::ofstream(env_file) << "RIG_ID=\"rig-bench\"\n";
    // Written long ago, as on a rig, so the loader trusts its stamp from the start.
    fs::last_write_time(env_file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  ~Temporary() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The daemon's side, as the main routine wires it, with a rig id in the
// production env file and an open session.
struct World {
  World() {
    snapshots.set_snapshot(full_grid_snapshot(0));
    state.with([](DaemonFields& f) {
      f.connected = f.session_active = f.session_timer_started = true;
      f.session_start_time = clock.now() - 90;
      f.session_limits = Json{{"session_max_minutes", 10}};
    });
  }
  LocalApiServices services() {
    return {state, snapshots, loader, commands, kicks, workers, clock, Logger(sink, kDaemonLogger)};
  }

  Temporary home;
  FakeEnvironment env{home.path()};
  EnvLoader loader{env, home.path() / "program", false};
  DaemonState state;
  SnapshotStore snapshots;
  static inline SystemClock clock;
  NullSink sink;
  NoCommands commands;
  NoKicks kicks;
  NoWorkers workers;
};

// ---- the servers -------------------------------------------------------

// CPU seconds that `thread` has used so far.
double thread_cpu_seconds(std::thread& thread) {
  clockid_t clock;
  timespec used{};
  if (::pthread_getcpuclockid(thread.native_handle(), &clock) == 0) ::clock_gettime(clock, &used);
  return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

// Our server on a free port, served on its own thread.
class OurServer {
 public:
  explicit OurServer(World& world)
      : server_(world.services(), 0, errors_), thread_([this] { server_.run(); }) {}
  ~OurServer() {
    server_.stop();
    thread_.join();
  }
  unsigned short port() const { return server_.port(); }
  double cpu_seconds() { return thread_cpu_seconds(thread_); }

 private:
  std::ostringstream errors_;
  LocalServer server_;
  std::thread thread_;
};

// The ceiling: reads a request head, writes fixed bytes, closes.
class StaticServer {
 public:
  explicit StaticServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 128);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StaticServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  unsigned short port() const { return port_; }
  double cpu_seconds() { return thread_cpu_seconds(thread_); }

 private:
  void serve() {
    char buffer[8192];
    while (!stopping_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::string head;
      for (ssize_t got; head.find("\r\n\r\n") == std::string::npos &&
                        (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        head.append(buffer, got);
      }
      ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }

  std::string answer_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The floor of an Asio server: the same fixed bytes served with Asio's
// asynchronous accept, read and write on one thread, with none of our own
// work. The gap between it and the static server is what the machinery
// alone costs; the gap between it and ours is ours.
class AsioFloorServer {
 public:
  explicit AsioFloorServer(std::string answer)
      : answer_(std::move(answer)),
        acceptor_(io_, {boost::asio::ip::tcp::v4(), 0}),
        thread_([this] {
          accept();
          io_.run();
        }) {}
  ~AsioFloorServer() {
    io_.stop();
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  double cpu_seconds() { return thread_cpu_seconds(thread_); }

 private:
  struct Exchange {
    explicit Exchange(boost::asio::ip::tcp::socket peer) : socket(std::move(peer)) {}
    boost::asio::ip::tcp::socket socket;
    boost::asio::streambuf head;
  };

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code error,
                                  boost::asio::ip::tcp::socket socket) {
      if (error) return;
      socket.set_option(boost::asio::ip::tcp::no_delay(true));
      auto exchange = std::make_shared<Exchange>(std::move(socket));
      boost::asio::async_read_until(
          exchange->socket, exchange->head, "\r\n\r\n",
          [this, exchange](boost::system::error_code, std::size_t) {
            boost::asio::async_write(exchange->socket, boost::asio::buffer(answer_),
                                     [exchange](boost::system::error_code, std::size_t) {
                                       boost::system::error_code ignored;
                                       exchange->socket.shutdown(
                                           boost::asio::ip::tcp::socket::shutdown_send, ignored);
                                     });
          });
      accept();
    });
  }

  std::string answer_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

// ---- the benchmarks ----------------------------------------------------

void BM_BuildDocumentSameSnapshot(benchmark::State& bench) {
  World world;
  StatusDocument document(world.state, world.snapshots, world.loader, World::clock);
  std::size_t bytes = 0;
  for (auto _ : bench) {
    std::string out;
    document.write(out);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  bench.counters["doc_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildDocumentSameSnapshot);

// What a request pays for when the snapshot's texts are kept: the pieces
// the server sends, the snapshot's texts shared rather than copied.
void BM_StatusPiecesSameSnapshot(benchmark::State& bench) {
  World world;
  StatusDocument document(world.state, world.snapshots, world.loader, World::clock);
  for (auto _ : bench) benchmark::DoNotOptimize(document.pieces());
}
BENCHMARK(BM_StatusPiecesSameSnapshot);

// The part of each document that reads the env files (load_env).
void BM_LoadEnv(benchmark::State& bench) {
  World world;
  for (auto _ : bench) benchmark::DoNotOptimize(world.loader.load_env());
}
BENCHMARK(BM_LoadEnv);

void BM_BuildDocumentNewSnapshot(benchmark::State& bench) {
  World world;
  StatusDocument document(world.state, world.snapshots, world.loader, World::clock);
  std::vector<Snapshot> snapshots{full_grid_snapshot(1), full_grid_snapshot(2)};
  std::size_t i = 0;
  for (auto _ : bench) {
    world.snapshots.set_snapshot(snapshots[++i % 2]);
    std::string out;
    document.write(out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BuildDocumentNewSnapshot);

template <class Server>
void sequential_gets(benchmark::State& bench, Server& server) {
  std::size_t bytes = 0;
  const double cpu_before = server.cpu_seconds();
  for (auto _ : bench) bytes = get_status(server.port()).size();
  bench.SetItemsProcessed(bench.iterations());
  bench.counters["answer_bytes"] = static_cast<double>(bytes);
  bench.counters["server_cpu_us"] =
      (server.cpu_seconds() - cpu_before) * 1e6 / static_cast<double>(bench.iterations());
}

void BM_SequentialGetStatus(benchmark::State& bench) {
  World world;
  OurServer server(world);
  sequential_gets(bench, server);
}
BENCHMARK(BM_SequentialGetStatus)->UseRealTime()->MinTime(3);

void BM_SequentialStaticCeiling(benchmark::State& bench) {
  World world;
  OurServer ours(world);
  StaticServer server(get_status(ours.port()));  // the very bytes of one answer
  sequential_gets(bench, server);
}
BENCHMARK(BM_SequentialStaticCeiling)->UseRealTime()->MinTime(3);

// A static file server, when QUORVANT_BENCH_STATIC_PORT names one on
// 127.0.0.1 serving the same size of document at /status (nginx with
// keepalive_timeout 0, say); skipped otherwise.
struct ExternalServer {
  unsigned short port() const { return static_cast<unsigned short>(std::atoi(value)); }
  double cpu_seconds() { return 0; }
  const char* value;
};

void BM_SequentialExternalStatic(benchmark::State& bench) {
  const char* port = std::getenv("QUORVANT_BENCH_STATIC_PORT");
  if (port == nullptr) {
    bench.SkipWithError("QUORVANT_BENCH_STATIC_PORT not set");
    return;
  }
  ExternalServer server{port};
  sequential_gets(bench, server);
}
BENCHMARK(BM_SequentialExternalStatic)->UseRealTime()->MinTime(3);

// Snapshots read with the real reader from the full-grid image, published
// one after another.
class SnapshotFeed {
 public:
  explicit SnapshotFeed(SnapshotStore& store, int moved_every = 1)
      : store_(store), snapshots_(full_grid_snapshots(8, moved_every)) {
    publish_next();
  }
  void publish_next() { store_.set_snapshot(snapshots_[next_++ % snapshots_.size()]); }

 private:
  SnapshotStore& store_;
  std::vector<Snapshot> snapshots_;
  std::atomic<std::size_t> next_{0};
};

struct Latencies {
  std::vector<double> ms;
  double at(double q) const {
    return ms.empty() ? 0 : ms[static_cast<std::size_t>(q * (ms.size() - 1))];
  }
};

// 10 pollers back to back for `run_time`; with a feed, each request after a
// new snapshot.
Latencies poll_concurrently(unsigned short port, SnapshotFeed* feed,
                            std::chrono::milliseconds run_time,
                            ConnectStyle style = ConnectStyle::blocking) {
  constexpr int kPollers = 10;
  Latencies all;
  std::mutex mutex;
  std::vector<std::thread> pollers;
  const auto end = std::chrono::steady_clock::now() + run_time;
  for (int p = 0; p < kPollers; ++p) {
    pollers.emplace_back([&] {
      std::vector<double> own;
      while (std::chrono::steady_clock::now() < end) {
        if (feed != nullptr) feed->publish_next();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(get_status(port, style));
        own.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
      }
      std::lock_guard lock(mutex);
      all.ms.insert(all.ms.end(), own.begin(), own.end());
    });
  }
  for (auto& poller : pollers) poller.join();
  std::sort(all.ms.begin(), all.ms.end());
  return all;
}

// 10 pollers, each sending GET /status back to back for the run's length;
// reports the latency of single requests.
void concurrent_pollers(benchmark::State& bench, unsigned short port) {
  constexpr auto kRunTime = std::chrono::seconds(3);
  Latencies latencies;
  for (auto _ : bench) latencies = poll_concurrently(port, nullptr, kRunTime);
  bench.counters["requests"] = static_cast<double>(latencies.ms.size());
  bench.counters["requests_per_s"] =
      static_cast<double>(latencies.ms.size()) / std::chrono::seconds(kRunTime).count();
  bench.counters["p50_ms"] = latencies.at(0.50);
  bench.counters["p99_ms"] = latencies.at(0.99);
  bench.counters["max_ms"] = latencies.at(1.0);
}

void BM_TenPollersGetStatus(benchmark::State& bench) {
  World world;
  OurServer server(world);
  concurrent_pollers(bench, server.port());
}
BENCHMARK(BM_TenPollersGetStatus)->Iterations(1)->UseRealTime();

void BM_TenPollersStaticCeiling(benchmark::State& bench) {
  World world;
  OurServer ours(world);
  StaticServer server(get_status(ours.port()));
  concurrent_pollers(bench, server.port());
}
BENCHMARK(BM_TenPollersStaticCeiling)->Iterations(1)->UseRealTime();

void BM_TenPollersExternalStatic(benchmark::State& bench) {
  const char* port = std::getenv("QUORVANT_BENCH_STATIC_PORT");
  if (port == nullptr) {
    bench.SkipWithError("QUORVANT_BENCH_STATIC_PORT not set");
    return;
  }
  concurrent_pollers(bench, static_cast<unsigned short>(std::atoi(port)));
}
BENCHMARK(BM_TenPollersExternalStatic)->Iterations(1)->UseRealTime();

// ---- real polling: a new snapshot for every request ---------------------
//
// The main loop publishes a snapshot every 0.05 s and overlays poll at 10 Hz,
// so a request almost never finds the text of its snapshot already written.
// These read their snapshots with the real reader from the full-grid image
// and publish the next one before each request.

// Arg 1: every variable moves between snapshots (the worst case); arg 20:
// one in twenty does, about what the rig emulator's car on track moves per
// tick, so the text of the rest is copied from the last document.
void BM_BuildDocumentFromReadSnapshot(benchmark::State& bench) {
  World world;
  SnapshotFeed feed(world.snapshots, static_cast<int>(bench.range(0)));
  StatusDocument document(world.state, world.snapshots, world.loader, World::clock);
  std::size_t bytes = 0;
  for (auto _ : bench) {
    feed.publish_next();
    std::string out;
    document.write(out);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  bench.counters["doc_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildDocumentFromReadSnapshot)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

// Our server fed a new snapshot per request, and the static server of the
// bytes of one of its answers.
struct SideBySide {
  World world;
  SnapshotFeed feed{world.snapshots};
  OurServer ours{world};
  StaticServer ceiling{get_status(ours.port())};
  std::unique_ptr<NginxServer> nginx = nginx_serving(get_status(ours.port()));
};

struct RunFigures {
  double requests = 0;
  double seconds = 0;
  double server_cpu = 0;
};

// One request after another for `run_time`; with a feed, each after a new
// snapshot.
template <class Server>
void add_sequential_run(RunFigures& figures, Server& server, SnapshotFeed* feed,
                        std::chrono::milliseconds run_time, ConnectStyle style) {
  const double cpu_before = server.cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + run_time;
  int done = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (feed != nullptr) feed->publish_next();
    benchmark::DoNotOptimize(get_status(server.port(), style));
    ++done;
  }
  figures.requests += done;
  figures.seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.server_cpu += server.cpu_seconds() - cpu_before;
}

// Publishes the feed's next snapshot every 0.05 s, as the main loop does,
// while it lives.
class TickPublisher {
 public:
  explicit TickPublisher(SnapshotFeed& feed)
      : thread_([this, &feed] {
          std::unique_lock lock(mutex_);
          while (!stopping_) {
            feed.publish_next();
            wake_.wait_for(lock, std::chrono::milliseconds(50));
          }
        }) {}
  ~TickPublisher() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// GET /status one after another against our server and against the static
// server of the same bytes, in turns of 0.25 s so both see the same machine.
// First arg 0: every request meets a new snapshot (the cost of a document
// each time); 1: snapshots come at the main loop's 20 a second, so requests
// between two ticks share one. Second arg: 0 a blocking client, 1 one that
// connects without blocking and sends once the socket is writable.
void BM_SequentialNewSnapshotVsStatic(benchmark::State& bench) {
  SideBySide rig;
  const bool per_tick = bench.range(0) == 1;
  const auto style = static_cast<ConnectStyle>(bench.range(1));
  std::optional<TickPublisher> publisher;
  if (per_tick) publisher.emplace(rig.feed);
  SnapshotFeed* per_request = per_tick ? nullptr : &rig.feed;
  RunFigures our_run, static_run, nginx_run;
  for (auto _ : bench) {
    for (int turn = 0; turn < 12; ++turn) {
      add_sequential_run(our_run, rig.ours, per_request, std::chrono::milliseconds(250), style);
      add_sequential_run(static_run, rig.ceiling, per_request, std::chrono::milliseconds(250),
                         style);
      if (rig.nginx) {
        add_sequential_run(nginx_run, *rig.nginx, per_request, std::chrono::milliseconds(250),
                           style);
      }
    }
  }
  const double our_rate = our_run.requests / our_run.seconds;
  const double static_rate = static_run.requests / static_run.seconds;
  bench.counters["ours_per_s"] = our_rate;
  bench.counters["static_per_s"] = static_rate;
  bench.counters["ratio"] = our_rate / static_rate;
  bench.counters["ours_cpu_us"] = our_run.server_cpu * 1e6 / our_run.requests;
  bench.counters["static_cpu_us"] = static_run.server_cpu * 1e6 / static_run.requests;
  if (rig.nginx) {
    const double nginx_rate = nginx_run.requests / nginx_run.seconds;
    bench.counters["nginx_per_s"] = nginx_rate;
    bench.counters["ratio_nginx"] = our_rate / nginx_rate;
    bench.counters["nginx_cpu_us"] = nginx_run.server_cpu * 1e6 / nginx_run.requests;
  }
  bench.SetLabel(fmt::format(
      "{}, {}", per_tick ? "a new snapshot every 0.05 s" : "a new snapshot every request",
      style_name(style)));
}
BENCHMARK(BM_SequentialNewSnapshotVsStatic)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// wrk, one connection at a time and each closed after its answer
// ("wrk -t1 -c1 -H 'Connection: close'", as a new user would try it), for
// `seconds` against 127.0.0.1:`port`/status: its requests a second, or 0
// when wrk is not installed. After an answer that the close ends (ours and
// the static server's: no Content-Length) wrk opens one more connection and
// closes it unused, so it makes two connections a request where nginx's
// answers cost it one: the static server is the yardstick of ours here.
double wrk_rate(unsigned short port, int seconds) {
  const fs::path wrk = "/usr/bin/wrk";
  if (!fs::exists(wrk)) return 0;
  ChildProcess run(wrk, {"-t1", "-c1", fmt::format("-d{}s", seconds), "-H", "Connection: close",
                         fmt::format("http://127.0.0.1:{}/status", port)});
  if (run.wait_for_exit(std::chrono::seconds(seconds + 10)) != 0) return 0;
  const std::string output = run.output();
  const std::size_t at = output.find("Requests/sec:");
  return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 13);
}

// wrk against our server, the static one and nginx in turns of 1 s, with a
// new snapshot every 0.05 s: the medians of the turns' rates.
void BM_SequentialWrkVsNginx(benchmark::State& bench) {
  SideBySide rig;
  TickPublisher publisher(rig.feed);
  constexpr int kTurns = 5;
  std::vector<double> ours, ceiling, nginx;
  for (auto _ : bench) {
    for (int turn = 0; turn < kTurns; ++turn) {
      ours.push_back(wrk_rate(rig.ours.port(), 1));
      ceiling.push_back(wrk_rate(rig.ceiling.port(), 1));
      if (rig.nginx) nginx.push_back(wrk_rate(rig.nginx->port(), 1));
    }
  }
  const auto median = [](std::vector<double> rates) {
    if (rates.empty()) return 0.0;
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
  };
  if (median(ours) == 0) return bench.SkipWithError("wrk is not installed");
  bench.counters["ours_per_s"] = median(ours);
  bench.counters["static_per_s"] = median(ceiling);
  bench.counters["ratio"] = median(ours) / median(ceiling);
  if (rig.nginx) {
    bench.counters["nginx_per_s"] = median(nginx);
    bench.counters["ratio_nginx"] = median(ours) / median(nginx);
  }
}
BENCHMARK(BM_SequentialWrkVsNginx)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The static server beside the Asio floor, in turns of 0.25 s: what Asio's
// machinery costs before any of our work.
void BM_SequentialAsioFloorVsStatic(benchmark::State& bench) {
  World world;
  OurServer ours(world);
  const std::string answer = get_status(ours.port());
  AsioFloorServer floor(answer);
  StaticServer ceiling(answer);
  RunFigures floor_run, static_run;
  for (auto _ : bench) {
    for (int turn = 0; turn < 12; ++turn) {
      add_sequential_run(floor_run, floor, nullptr, std::chrono::milliseconds(250),
                         ConnectStyle::blocking);
      add_sequential_run(static_run, ceiling, nullptr, std::chrono::milliseconds(250),
                         ConnectStyle::blocking);
    }
  }
  bench.counters["floor_per_s"] = floor_run.requests / floor_run.seconds;
  bench.counters["static_per_s"] = static_run.requests / static_run.seconds;
  bench.counters["ratio"] =
      (floor_run.requests / floor_run.seconds) / (static_run.requests / static_run.seconds);
  bench.counters["floor_cpu_us"] = floor_run.server_cpu * 1e6 / floor_run.requests;
  bench.counters["static_cpu_us"] = static_run.server_cpu * 1e6 / static_run.requests;
}
BENCHMARK(BM_SequentialAsioFloorVsStatic)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Arg 0: blocking pollers; 1: pollers that connect without blocking.
void BM_TenPollersNewSnapshotVsStatic(benchmark::State& bench) {
  SideBySide rig;
  const auto style = static_cast<ConnectStyle>(bench.range(0));
  constexpr auto kRunTime = std::chrono::seconds(3);
  Latencies our_run, static_run, nginx_run;
  for (auto _ : bench) {
    our_run = poll_concurrently(rig.ours.port(), &rig.feed, kRunTime, style);
    static_run = poll_concurrently(rig.ceiling.port(), &rig.feed, kRunTime, style);
    if (rig.nginx) nginx_run = poll_concurrently(rig.nginx->port(), &rig.feed, kRunTime, style);
  }
  bench.counters["ours_per_s"] = static_cast<double>(our_run.ms.size()) / 3;
  bench.counters["ours_p50_ms"] = our_run.at(0.50);
  bench.counters["ours_p99_ms"] = our_run.at(0.99);
  bench.counters["static_per_s"] = static_cast<double>(static_run.ms.size()) / 3;
  bench.counters["static_p50_ms"] = static_run.at(0.50);
  bench.counters["static_p99_ms"] = static_run.at(0.99);
  if (rig.nginx) {
    bench.counters["nginx_per_s"] = static_cast<double>(nginx_run.ms.size()) / 3;
    bench.counters["nginx_p99_ms"] = nginx_run.at(0.99);
  }
  bench.SetLabel(style_name(style));
}
BENCHMARK(BM_TenPollersNewSnapshotVsStatic)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
