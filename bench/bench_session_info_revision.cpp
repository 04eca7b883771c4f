// What a new session-info revision costs the main loop: the longest tick
// while the simulator publishes one of the texts that cost a reader the most
// for their size (just under the reader's bound, and the 13 MB text of
// 700,000 keys), beside the full grid's own text. A tick is a read_snapshot;
// ticks come every 5 ms until the revision's sound DriverInfo section is in
// a snapshot or 30 s have passed (a refused text).
//
// Counters: first_tick_ms (the read that saw the new revision), max_tick_ms
// (the longest read meanwhile), ready_ms (until the sections were in a
// snapshot; -1 when never, a refused text).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "full_grid_image.h"
#include "hostile_session_info.h"
#include "platform/telemetry_memory_reader.h"
#include "platform/telemetry_memory_simulator.h"
#include "telemetry/frame_raw_variable_map.h"
#include "telemetry/read_snapshot.h"
#include "telemetry_image.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry;
using namespace quorvant::testing;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Just under a reader bound of 1 MiB.
constexpr std::size_t kHostileBytes = (std::size_t{1} << 20) - 4096;

std::vector<HostileSessionInfo> cases() {
  std::vector<HostileSessionInfo> all = {{"full grid", session_info_with_drivers(60)}};
  for (auto& hostile : hostile_session_infos(kHostileBytes)) all.push_back(std::move(hostile));
  all.push_back({"13 MB of 700,000 keys", many_keys_session_info(13'000'000)});
  // The same shapes just under the length that is still parsed on the loop.
  for (auto& hostile : hostile_session_infos(TelemetryMemoryReader::kInlineSessionInfoBytes - 64)) {
    hostile.name += ", parsed on the loop";
    all.push_back(std::move(hostile));
  }
  return all;
}

// The small revision between cases lists one driver; the full grid's lists
// 60, and the hostile texts' sound DriverInfo none.
bool has_driver_info(const SnapshotReading& reading, std::size_t drivers) {
  const auto& raw = dynamic_cast<const FrameRawVariableMap&>(*reading.raw);
  const Json* section = raw.section("DriverInfo");
  if (section == nullptr || !section->is_object()) return false;
  const auto list = section->find("Drivers");
  return list == section->end() ? drivers == 0 : list->size() == drivers;
}

void BM_SessionInfoRevision(benchmark::State& state) {
  const HostileSessionInfo input = cases().at(static_cast<std::size_t>(state.range(0)));
  const std::size_t drivers = state.range(0) == 0 ? 60 : 0;
  if (input.yaml.size() > TelemetryMemoryReader::kInlineSessionInfoBytes) {
    state.counters["off_the_loop"] = 1;
  }
  telemetry_writer::TelemetryImageOptions options;
  options.session_info_capacity = 14'000'000;
  TelemetryImage image({{"Speed", TelemetryValueType::float32}}, options);
  image.writer().publish_tick();
  image.writer().publish_session_info(session_info_with_drivers(1));
  MemoryImageSimulator sim(image.memory());
  const Json bindings = typical_bindings();
  read_snapshot(sim, bindings);
  double first = 0, longest = 0, ready = -1;
  for (auto _ : state) {
    image.writer().publish_session_info(input.yaml);
    const auto published = Clock::now();
    first = longest = 0;
    ready = -1;
    for (int tick = 0; ms_since(published) < 30'000; ++tick) {
      const auto start = Clock::now();
      const SnapshotReading reading = read_snapshot(sim, bindings);
      const double took = ms_since(start);
      if (tick == 0) first = took;
      longest = std::max(longest, took);
      if (has_driver_info(reading, drivers)) {
        ready = ms_since(published);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Back to a small text, so the next iteration is a new revision again.
    image.writer().publish_session_info(session_info_with_drivers(1));
    for (auto stop = Clock::now() + std::chrono::seconds(30); Clock::now() < stop;) {
      if (has_driver_info(read_snapshot(sim, bindings), 1)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  state.counters["first_tick_ms"] = first;
  state.counters["max_tick_ms"] = longest;
  state.counters["ready_ms"] = ready;
  state.counters["text_KB"] = static_cast<double>(input.yaml.size()) / 1024;
  state.SetLabel(input.name);
}
BENCHMARK(BM_SessionInfoRevision)
    ->DenseRange(0, 11)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
