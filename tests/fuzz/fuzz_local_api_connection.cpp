// Arbitrary bytes on a connection to the local API server: one server per
// process on a free loopback port, one connection per input, whose sending
// side is closed after the input; the server must answer or close within
// its time limits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/api_key.h"
#include "served_local_api.h"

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

// The server for the whole run; with QUORVANT_FUZZ_VENUE_KEY (the keyed
// harness) its writes are locked by that venue key.
ServedLocalApi& served() {
  static ServedLocalApi server(short_limits());
#ifdef QUORVANT_FUZZ_VENUE_KEY
  [[maybe_unused]] static const bool locked = [] {
    core::ApiKeyFile(server.world().loader).store(QUORVANT_FUZZ_VENUE_KEY);
    return true;
  }();
#endif
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ServedLocalApi& server = served();
  exchange_within_limits(server.port(), {},
                         std::string_view(reinterpret_cast<const char*>(data), size));
  // Runs what the request started and forgets what it recorded.
  server.world().workers.run_all();
  server.world().log.clear();
  // Time goes on between inputs, so a refusal for guessing the key ends.
  server.world().clock.advance(7);
  return 0;
}
