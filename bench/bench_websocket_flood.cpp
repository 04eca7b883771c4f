// One WebSocket client that sends as fast as it can (1 KiB text messages,
// or empty pings), reading what the server sends meanwhile: the server
// thread's CPU over the whole run (the flood and, once it is closed, the
// rest), and how long until the server closes it. Each
// case runs with the flood bound off (the server as it was: the client is
// never closed) and on (the default limits). Each case runs at most
// QUORVANT_BENCH_SECONDS (default 10). Linux only.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "local_api/local_server.h"
#include "local_api_world.h"

using namespace quorvant;
using namespace quorvant::local_api;

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::seconds run_time() {
  const char* seconds = std::getenv("QUORVANT_BENCH_SECONDS");
  return std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 10);
}

double thread_cpu_seconds(std::thread& thread) {
  clockid_t clock;
  timespec used{};
  if (::pthread_getcpuclockid(thread.native_handle(), &clock) == 0) ::clock_gettime(clock, &used);
  return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

// Many masked client frames back to back: 1 KiB text messages or empty pings.
std::string flood_bytes(bool pings) {
  std::string frame;
  if (pings) {
    frame = std::string("\x89\x80", 2) + std::string("\x01\x02\x03\x04", 4);
  } else {
    frame = std::string("\x81\xfe\x04\x00", 4) + std::string("\x01\x02\x03\x04", 4);
    for (int i = 0; i < 1024; ++i) frame += static_cast<char>('x' ^ (1 + i % 4));
  }
  std::string many;
  while (many.size() < 256 * 1024) many += frame;
  return many;
}

int connect_upgraded(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) std::abort();
  const std::string upgrade =
      "GET /stream?fields=is_connected HTTP/1.1\r\nHost: rig\r\nUpgrade: websocket\r\n"
      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
      "Sec-WebSocket-Version: 13\r\n\r\n";
  if (::send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL) < 0) std::abort();
  return fd;
}

// Arg 0: messages (0) or pings (1); arg 1: the flood bound off (0) or on (1).
void BM_OneClientFloods(benchmark::State& bench) {
  const bool pings = bench.range(0) == 1;
  LocalServerLimits limits;
  if (bench.range(1) == 0) {
    limits.stream_client_frames = limits.stream_client_bytes =
        std::numeric_limits<std::size_t>::max();
  }
  LocalApiWorld world;
  std::ostringstream errors;
  LocalServer server(world.services(), 0, errors, limits);
  std::thread serving([&server] { server.run(); });
  const std::string flood = flood_bytes(pings);
  double cpu = 0;
  double seconds = 0;
  double closed_after = -1;
  for (auto _ : bench) {
    const int fd = connect_upgraded(server.port());
    std::atomic<bool> closed{false};
    std::atomic<Clock::rep> closed_at{0};
    const double before = thread_cpu_seconds(serving);
    const auto start = Clock::now();
    // Reads whatever comes (messages, pongs, the close) until the end.
    std::thread reading([fd, &closed, &closed_at] {
      char sink[64 * 1024];
      while (::recv(fd, sink, sizeof sink, 0) > 0) {
      }
      closed_at = Clock::now().time_since_epoch().count();
      closed = true;
    });
    const auto end = start + run_time();
    timeval timeout{0, 100 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    while (!closed && Clock::now() < end) {
      if (::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
          errno != EWOULDBLOCK) {
        break;
      }
    }
    while (!closed && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (closed) {
      closed_after =
          std::chrono::duration<double>(Clock::time_point(Clock::duration(closed_at)) - start)
              .count();
    }
    std::this_thread::sleep_until(end);  // the CPU is that of the whole run
    cpu = thread_cpu_seconds(serving) - before;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::shutdown(fd, SHUT_RDWR);
    reading.join();
    ::close(fd);
  }
  server.stop();
  serving.join();
  bench.counters["server_cpu_percent"] = 100 * cpu / seconds;
  bench.counters["server_cpu_ms"] = 1000 * cpu;
  bench.counters["closed_after_ms"] = closed_after < 0 ? -1 : 1000 * closed_after;
  bench.SetLabel(std::string(pings ? "pings" : "1 KiB messages") +
                 (bench.range(1) == 0 ? ", no bound" : ", bounded"));
}
BENCHMARK(BM_OneClientFloods)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
