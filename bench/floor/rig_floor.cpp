// The floor of an idle rig: the least a daemon must do 20 times a second,
// and nothing more. It opens the simulator's memory once (the file that
// QUORVANT_SIM_MEMORY names, read with pread as the daemon reads it), and
// each tick copies the header and the newest buffer, with the tick count
// checked after the copy, then looks at both env files as the rig id's rule
// needs at the least (one stamp of each, and the config folder's when the
// production file is absent, since that folder is made when missing), then
// sleeps 0.05 s. It prints one line once it runs and stops at SIGTERM.

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"
#include "platform/posix/mapped_file_simulator.h"
#include "platform/posix/regular_file_open.h"
#include "platform/posix/telemetry_file_source.h"
#include "platform/telemetry_memory_header.h"

using namespace quorvant::platform;
namespace fs = std::filesystem;

namespace {

// The rig id's rule at the least: whether either file changed.
void look_at_env_files(const fs::path& development, const fs::path& production) {
  file_stamp(development);
  if (file_stamp(production).kind == FileStamp::Kind::missing) {
    file_stamp(production.parent_path());
  }
}

// The newest buffer, copied with its tick count checked after the copy;
// false when the header does not read or the copy was overtaken.
bool copy_newest_buffer(const TelemetryFileSource& memory, std::vector<std::byte>& buffer) {
  TelemetryHeaderBytes bytes;
  if (!memory.copy(0, bytes.bytes)) return false;
  try {
    const TelemetryHeader header = read_telemetry_header(bytes, memory.size());
    int newest = 0;
    for (int i = 1; i < header.buffer_count; ++i) {
      if (header.tick_counts[i] > header.tick_counts[newest]) newest = i;
    }
    buffer.resize(header.buffer_length);
    if (!memory.copy(header.buffer_offsets[newest], buffer)) return false;
    std::array<std::byte, 4> tick{};
    if (!memory.copy(tick_count_offset(newest), tick)) return false;
    std::int32_t after = 0;
    std::memcpy(&after, tick.data(), sizeof after);
    return after == header.tick_counts[newest];
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main() {
  ProcessEnvironment environment;
  RegularFileOpening opening = open_regular_file(simulator_memory_path(environment));
  if (!opening.opened()) {
    std::fprintf(stderr, "rig floor: cannot open the simulator's memory\n");
    return 1;
  }
  const TelemetryFileSource memory(std::move(opening.file),
                                   static_cast<std::size_t>(opening.status.st_size));
  const fs::path development = program_directory() / ".env.local";
  const fs::path production = environment.home_directory() / ".quorvant" / ".env.local";
  std::vector<std::byte> buffer;
  std::printf("rig floor reading\n");
  std::fflush(stdout);
  for (;;) {
    look_at_env_files(development, production);
    copy_newest_buffer(memory, buffer);  // an overtaken copy is tried again next tick
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
