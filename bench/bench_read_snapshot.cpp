// What one connected tick's read costs, and what writing its result as JSON
// costs, on the recorded session and on a full grid.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/json_writer.h"
#include "full_grid_image.h"
#include "platform/session_info_document.h"
#include "platform/telemetry_memory_simulator.h"
#include "telemetry/frame_raw_variable_map.h"
#include "telemetry/read_snapshot.h"

#ifndef _WIN32
#include <unistd.h>

#include "platform/posix/mapped_file_simulator.h"
#include "telemetry_writer/posix/telemetry_memory_file.h"
#endif

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::telemetry;
using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace {

// Times reading a snapshot out of a telemetry memory image and turning the result into JSON text.
// The read benchmarks put a simulator over an image and call read_snapshot in the timed loop,
// after one untimed read. The write benchmarks read once beforehand, so their loops time
// serialization alone. The benchmark argument picks the image, 0 for the recorded session and
// anything else for the full grid, and label_for has to keep the same mapping or results get the
// wrong name.
std::unique_ptr<TelemetryImage> image_for(int which) {
  return which == 0 ? recorded_session_image() : full_grid_image();
}

const char* label_for(int which) {
  return which == 0 ? "recorded session" : "full grid";
}

void BM_ReadSnapshot(benchmark::State& state) {
  const auto image = image_for(static_cast<int>(state.range(0)));
  MemoryImageSimulator sim(image->memory());
  const Json bindings = typical_bindings();
  read_snapshot(sim, bindings);  // the first read parses the session info
  // DoNotOptimize keeps the compiler from dropping a read whose result is otherwise unused.
  for (auto _ : state) benchmark::DoNotOptimize(read_snapshot(sim, bindings));
  state.SetLabel(label_for(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifndef _WIN32
// The same through the Linux interface: the image in a mapped file.
void BM_ReadSnapshotMappedFile(benchmark::State& state) {
  const auto image = full_grid_image();
  // The process id in the name keeps two runs at the same time from sharing one file.
  const auto path =
      std::filesystem::temp_directory_path() / ("quorvant-bench-sim-" + std::to_string(::getpid()));
  TelemetryMemoryFile file(path, image->memory().size());
  // The file was created with the image's size, so the whole image fits.
  std::copy(image->memory().begin(), image->memory().end(), file.memory().begin());
  file.publish();
  MappedFileSimulator sim(path);
  if (!sim.startup()) state.SkipWithError("the mapped image is not connected");
  const Json bindings = typical_bindings();
  read_snapshot(sim, bindings);
  for (auto _ : state) {
    // Start-up is repeated in each pass, so this time includes it and is not directly comparable
    // with BM_ReadSnapshot.
    benchmark::DoNotOptimize(sim.startup());
    benchmark::DoNotOptimize(read_snapshot(sim, bindings));
  }
  file.remove();
  state.SetLabel("full grid, with start-up");
}
BENCHMARK(BM_ReadSnapshotMappedFile)->Unit(benchmark::kMicrosecond);
#endif

void BM_WriteSnapshotJson(benchmark::State& state) {
  const auto image = image_for(static_cast<int>(state.range(0)));
  MemoryImageSimulator sim(image->memory());
  const SnapshotReading reading = read_snapshot(sim, typical_bindings());
  std::string out;
  for (auto _ : state) {
    // Clearing leaves one pass's text in the buffer and in practice keeps its capacity, so later
    // passes seldom allocate.
    out.clear();
    append_json(out, reading.telemetry);
    reading.raw->write_json(out);
    benchmark::DoNotOptimize(out.data());
  }
  // The size is that of the last pass, telemetry and raw variables together. Throughput multiplies
  // it by the passes: 1000 passes of 145,000 bytes count as 145,000,000.
  state.counters["bytes"] = static_cast<double>(out.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.SetLabel(label_for(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_WriteSnapshotJson)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The part of that write which is the session info's three sections: the
// same values from one session-info update to the next.
void BM_WriteSessionSectionsJson(benchmark::State& state) {
  const auto image = full_grid_image();
  MemoryImageSimulator sim(image->memory());
  const SnapshotReading reading = read_snapshot(sim, typical_bindings());
  // section() is reached through the concrete type; a reference cast throws std::bad_cast if the
  // reader returns another kind of map.
  const auto& raw = dynamic_cast<const FrameRawVariableMap&>(*reading.raw);
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const auto name : FrameRawVariableMap::kSectionNames) {
      // A section that is absent comes back null and adds nothing to the byte count.
      if (const Json* section = raw.section(name)) append_json(out, *section);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.SetLabel("full grid");
}
BENCHMARK(BM_WriteSessionSectionsJson)->Unit(benchmark::kMicrosecond);

// Once per change of the session info: the parse and the three sections.
void BM_ParseSessionInfo(benchmark::State& state) {
  const std::string yaml = session_info_with_drivers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh document in each pass forces a new parse, and asking for the sections inside the
    // loop counts whatever work that takes.
    SessionInfoDocument document(yaml);
    for (const char* name : {"WeekendInfo", "DriverInfo", "SessionInfo"}) {
      benchmark::DoNotOptimize(document.section(name));
    }
  }
  state.SetLabel(std::to_string(state.range(0)) + " drivers");
}
BENCHMARK(BM_ParseSessionInfo)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
