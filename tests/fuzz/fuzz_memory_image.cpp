// The simulator's telemetry memory as the daemon reads it: the header, the
// variable table, the data buffers and the session info they point at, down
// to the telemetry record and the raw variable map written as JSON.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/binding_table.h"
#include "platform/telemetry_memory_simulator.h"
#include "telemetry/read_snapshot.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::platform;
using namespace quorvant::telemetry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly `size` bytes, so a sanitizer sees any read past its
  // end; the allocator aligns it to 16 bytes, as a mapping would be aligned.
  const std::vector<std::byte> block(reinterpret_cast<const std::byte*>(data),
                                     reinterpret_cast<const std::byte*>(data) + size);
  MemoryImageSimulator simulator{std::span<const std::byte>(block)};
  simulator.startup();
  try {
    const SnapshotReading reading =
        read_snapshot(simulator, BindingTable(BindingTable::default_chords()).json());
    std::string out;
    reading.raw->write_json(out);
  } catch (const std::runtime_error&) {
    // A broken block is a reasoned failure of the read, not a crash.
  }
  return 0;
}
