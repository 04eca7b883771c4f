// Arbitrary bytes on a connection to the local API server: one server per
// process on a free loopback port, one connection per input, whose sending
// side is closed after the input; the server must answer or close within
// its time limits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "local_api/local_server.h"
#include "local_api_world.h"
#include "raw_client.h"

using namespace quorvant;
using namespace quorvant::local_api;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

// Short limits keep a slow path from stalling the run; the client's own
// wait (5 s) is well above them, so running out of it means a hang.
LocalServerLimits short_limits() {
  LocalServerLimits limits;
  limits.head_time = 500ms;
  limits.body_time = 500ms;
  limits.write_time = 500ms;
  limits.linger_time = 100ms;
  return limits;
}

// The server on its own thread, stopped and joined when the process ends.
class ServedWorld {
 public:
  ServedWorld() : server_(world_.services(), 0, errors_, short_limits()) {
    thread_ = std::thread([this] { server_.run(); });
  }
  ~ServedWorld() {
    server_.stop();
    thread_.join();
  }
  ServedWorld(const ServedWorld&) = delete;
  ServedWorld& operator=(const ServedWorld&) = delete;

  unsigned short port() const { return server_.port(); }

  // Runs what the last request started and forgets what it recorded.
  void settle() {
    world_.workers.run_all();
    world_.log.clear();
  }

 private:
  LocalApiWorld world_;
  std::ostream errors_{nullptr};  // what the server reports about clients is not looked at
  LocalServer server_;
  std::thread thread_;
};

ServedWorld& served_world() {
  static ServedWorld world;
  return world;
}

void exchange(unsigned short port, std::string_view bytes) {
  const auto start = std::chrono::steady_clock::now();
  try {
    RawClient client(port);
    client.send(bytes);
    client.close_sending();
    client.read_to_close();
  } catch (const std::runtime_error& error) {
    // A reset is an answer too; only a connection held past every limit is a fault.
    if (std::chrono::steady_clock::now() - start > 4s) {
      std::fprintf(stderr, "server held the connection: %s\n", error.what());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ServedWorld& world = served_world();
  exchange(world.port(), std::string_view(reinterpret_cast<const char*>(data), size));
  world.settle();
  return 0;
}
