// The simulator's telemetry memory as the daemon reads it: the header, the
// variable table, the data buffers and the session info they point at, down
// to the telemetry record and the raw variable map written as JSON, and on to
// what is made of the snapshot: the status document (both ways it is
// written) and the telemetry post's body.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/backend_requests.h"
#include "controls/binding_table.h"
#include "core/snapshot.h"
#include "local_api/status/status_document.h"
#include "platform/telemetry_memory_simulator.h"
#include "status_world.h"
#include "telemetry/read_snapshot.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::platform;
using namespace quorvant::telemetry;
using namespace quorvant::testing;

namespace {

// What the status document reads besides the snapshot: a connected daemon
// without a session or a rig id. Made once; each input replaces the snapshot.
struct ConnectedWorld : StatusWorld {
  ConnectedWorld() {
    state.with([](core::DaemonFields& f) { f.connected = true; });
  }
};

StatusWorld& status_world() {
  static ConnectedWorld world;
  return world;
}

// Everything the daemon makes of one reading, as the main loop stores it.
void write_what_the_daemon_makes(SnapshotReading& reading) {
  reading.telemetry["session_lap_num"] = std::int64_t{0};
  auto telemetry = std::make_shared<const Json>(std::move(reading.telemetry));
  StatusWorld& world = status_world();
  world.snapshots.set_snapshot(core::Snapshot{telemetry, reading.raw});
  std::string document;
  world.status.write(document);
  std::string joined;
  for (const auto& piece : world.status.pieces()) joined += *piece;
  if (joined != document) throw std::logic_error("the two status texts differ");
  backend::telemetry_body(*telemetry, "dev");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly `size` bytes, so a sanitizer sees any read past its
  // end; the allocator aligns it to 16 bytes, as a mapping would be aligned.
  const std::vector<std::byte> block(reinterpret_cast<const std::byte*>(data),
                                     reinterpret_cast<const std::byte*>(data) + size);
  MemoryImageSimulator simulator{std::span<const std::byte>(block)};
  simulator.startup();
  SnapshotReading reading;
  try {
    reading = read_snapshot(simulator, BindingTable(BindingTable::default_chords()).json());
    std::string out;
    reading.raw->write_json(out);
  } catch (const std::runtime_error&) {
    // A broken block is a reasoned failure of the read, not a crash.
    return 0;
  }
  // A read that succeeded must make a document and a post: a throw here is
  // a finding.
  write_what_the_daemon_makes(reading);
  return 0;
}
