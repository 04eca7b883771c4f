// The local API's server with the stream on a full-grid race (the full-grid
// image's snapshots, a 145 KB document, one stored every 50 ms as the
// daemon's loop does), with the default limits, for benchmarks that drive it
// from outside: scripts/bench-vanished-clients.sh runs it in a network
// namespace of its own. Serves until killed.
//   bench_stream_server [PORT]   (default 3009)
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "full_grid_image.h"
#include "local_api/local_server.h"
#include "local_api_world.h"

using namespace quorvant;
using namespace quorvant::core;

int main(int argc, char** argv) {
  const auto port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 3009);
  const std::vector<Snapshot> race = full_grid_snapshots(40, 20);
  LocalApiWorld world;
  world.state.with([](DaemonFields& f) { f.connected = f.session_active = true; });
  world.snapshots.set_snapshot(race[0]);
  local_api::LocalServer server(world.services(), port, std::cerr);
  std::thread serving([&server] { server.run(); });
  std::cout << "serving on " << server.port() << std::endl;
  for (std::size_t seq = 1;; ++seq) {
    world.snapshots.set_snapshot(race[seq % race.size()]);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
