// GET /status (a full-grid document) while the LAN abuses the server: 500
// idle connections, 10 clients that send their head one byte a second and 10
// that never read their answer, each opened again as soon as the server
// closes it. Reports the latency of well-behaved requests made one after
// another; the goal is well under 100 ms.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/integration/local_api/local_api_world.h"
#include "full_grid_image.h"
#include "local_api/local_server.h"
#include "status_client.h"

using namespace quorvant;
using namespace quorvant::local_api;
using namespace quorvant::platform;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdle = 500;
constexpr int kSlow = 10;
constexpr int kNonReaders = 10;
constexpr auto kRunTime = std::chrono::seconds(10);

// One abusive client; connects without blocking, so a full backlog holds
// back nobody here.
struct Abuser {
  enum class Kind { idle, slow, non_reader };
  Kind kind;
  int fd = -1;
  std::size_t sent = 0;
  bool connected = false;
  Clock::time_point next_byte{};
};

// Threading rule: the constructor opens the sockets on the caller's thread, then the worker thread
// alone touches abusers_ without a lock until the destructor has joined it. What crosses threads
// meanwhile are the three atomics: the stop flag going in, the two counts coming out.
class Abusers {
 public:
  explicit Abusers(unsigned short port) : port_(port) {
    for (int i = 0; i < kIdle; ++i) abusers_.push_back({Abuser::Kind::idle});
    for (int i = 0; i < kSlow; ++i) abusers_.push_back({Abuser::Kind::slow});
    for (int i = 0; i < kNonReaders; ++i) abusers_.push_back({Abuser::Kind::non_reader});
    for (auto& abuser : abusers_) open(abuser);
    // Started after the sockets are open, because keep_up() sizes its poll list from abusers_ and
    // reopens entries in place.
    thread_ = std::thread([this] { keep_up(); });
  }
  ~Abusers() {
    // The worker sees the flag after its current pass, with poll() holding it up for at most about
    // 100 ms. The join must come before the closes, or the worker could poll closed descriptors or
    // open new ones behind our back.
    stopping_ = true;
    thread_.join();
    for (auto& abuser : abusers_) ::close(abuser.fd);
  }
  int reopened() const { return reopened_; }
  int connected() const { return connected_; }

 private:
  // Has no blank line at its end, so the request stays incomplete even after the last byte. From
  // then on a slow client is silent until the server closes it.
  static constexpr std::string_view kSlowHead =
      "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: "
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  static constexpr std::string_view kRequest = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  void open(Abuser& abuser) {
    // fd is -1 on the first call, so nothing is closed then. Later calls free the old descriptor
    // first, which keeps the number of open sockets steady however often the server hangs up.
    if (abuser.fd >= 0) ::close(abuser.fd);
    abuser.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (abuser.kind == Abuser::Kind::non_reader) {
      // Set before connect(), since the receive buffer shapes the window offered in the handshake.
      // A small one fills quickly, which leaves the rest of a large answer waiting on the server's
      // side.
      int small = 4096;
      ::setsockopt(abuser.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    const sockaddr_in address = loopback(port_);
    ::connect(abuser.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A new connection starts its request from the first byte, and next_byte set to now lets a
    // slow client send that byte as soon as it is connected.
    abuser.sent = 0;
    abuser.connected = false;
    abuser.next_byte = Clock::now();
  }

  // Reopens what the server closed and sends the slow clients' next bytes.
  void keep_up() {
    std::vector<pollfd> polls(abusers_.size());
    while (!stopping_) {
      for (std::size_t i = 0; i < abusers_.size(); ++i) {
        // On a non-blocking connect, POLLOUT tells that the handshake is done; POLLRDHUP tells
        // that the server has closed its side.
        polls[i] = {abusers_[i].fd, POLLRDHUP | POLLOUT, 0};
      }
      ::poll(polls.data(), polls.size(), 100);
      const auto now = Clock::now();
      for (std::size_t i = 0; i < abusers_.size(); ++i) {
        Abuser& abuser = abusers_[i];
        // Looked at before POLLOUT, because a closed socket can report both. A connect that was
        // refused or reset shows up here too, so it also counts as a reopening.
        if (polls[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
          open(abuser);
          ++reopened_;
        } else if ((polls[i].revents & POLLOUT) != 0) {
          abuser.connected = true;
          send_some(abuser, now);
        }
      }
      // Counted afresh each pass, as open() clears the flag again. The flag means that the kernel
      // finished the handshake; such a connection may still sit in the backlog, not yet accepted
      // by the server.
      connected_ = static_cast<int>(std::count_if(abusers_.begin(), abusers_.end(),
                                                  [](const Abuser& a) { return a.connected; }));
    }
  }

  void send_some(Abuser& abuser, Clock::time_point now) {
    // A non-reader sends its request in one go. A failed send gives -1, which max() turns into 0,
    // so sent stays 0 and the next pass tries again; cast directly, -1 would become a huge size.
    // Idle clients match neither branch and send nothing.
    if (abuser.kind == Abuser::Kind::non_reader && abuser.sent == 0) {
      abuser.sent = static_cast<std::size_t>(
          std::max<ssize_t>(0, ::send(abuser.fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL)));
    } else if (abuser.kind == Abuser::Kind::slow && now >= abuser.next_byte &&
               abuser.sent < kSlowHead.size()) {
      // sent moves on only when the byte was taken, so no byte of the head is skipped. next_byte
      // moves either way, which keeps the pace at one try a second.
      if (::send(abuser.fd, kSlowHead.data() + abuser.sent, 1, MSG_NOSIGNAL) == 1) ++abuser.sent;
      abuser.next_byte = now + std::chrono::seconds(1);
    }
  }

  unsigned short port_;
  std::vector<Abuser> abusers_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> reopened_{0};
  std::atomic<int> connected_{0};
  std::thread thread_;
};

// One well-behaved GET /status; its answer's size, 0 when it failed.
std::size_t get_status(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The limit holds for each recv(), not for the whole answer: 120 seconds without data end the
  // loop below.
  timeval patience{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const sockaddr_in address = loopback(port);
  std::size_t received = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    static constexpr std::string_view kRequest = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    char buffer[64 * 1024];
    // Reads until the server closes the connection (0) or an error or the timeout (-1). The size
    // is not checked against the head, so the request relies on the server closing after its
    // answer.
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      received += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  return received;
}

// The argument is the server's cap on open connections: the default, and
// one that keeps every abuser open.
void BM_GetStatusUnderAbuse(benchmark::State& bench) {
  LocalApiWorld world;  // the daemon's side, with fakes
  world.snapshots.set_snapshot(full_grid_snapshots(1).front());
  LocalServerLimits limits;
  // There are 500 + 10 + 10 = 520 abusers. A cap of 128 is far below that, so places are
  // contested; 1024 has room for them all and for the measured request.
  limits.max_connections = static_cast<std::size_t>(bench.range(0));
  LocalServer server(world.services(), 0, world.errors, limits);
  std::thread serving([&server] { server.run(); });
  std::vector<double> latencies_ms;
  int failed = 0;
  int reopened = 0;
  int connected = 0;
  std::size_t answer_bytes = 0;
  // The one iteration covers opening the abusers, the 3 seconds of settling and the 10 seconds of
  // requests. The time the library prints is therefore the length of the run; the latencies are in
  // the counters.
  for (auto _ : bench) {
    Abusers abusers(server.port());
    std::this_thread::sleep_for(std::chrono::seconds(3));  // let them settle in
    const auto end = Clock::now() + kRunTime;
    while (Clock::now() < end) {
      const auto start = Clock::now();
      answer_bytes = get_status(server.port());
      // A failed request still adds its latency below, so the percentiles include failures.
      // answer_bytes keeps just the size of the last answer.
      if (answer_bytes == 0) ++failed;
      latencies_ms.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Read here because abusers is destroyed at the end of this loop body, before the server is
    // stopped.
    reopened = abusers.reopened();
    connected = abusers.connected();
  }
  // run() must return before the join can, and the join must come before server and world go out
  // of scope.
  server.stop();
  serving.join();
  std::sort(latencies_ms.begin(), latencies_ms.end());
  // Takes the sample at or just below the quantile, without interpolation: with 1000 samples, 0.99
  // * 999 = 989.01 gives index 989. Needs the sorted vector and at least one sample, since size()
  // - 1 wraps around on an empty one.
  const auto at = [&](double q) {
    return latencies_ms[static_cast<std::size_t>(q * static_cast<double>(latencies_ms.size() - 1))];
  };
  bench.counters["requests"] = static_cast<double>(latencies_ms.size());
  bench.counters["failed"] = failed;
  bench.counters["abusers_reopened"] = reopened;
  bench.counters["abusers_connected"] = connected;
  bench.counters["answer_bytes"] = static_cast<double>(answer_bytes);
  bench.counters["p50_ms"] = at(0.50);
  bench.counters["p99_ms"] = at(0.99);
  bench.counters["max_ms"] = latencies_ms.back();
}
BENCHMARK(BM_GetStatusUnderAbuse)
    ->Arg(128)
    ->Arg(1024)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
