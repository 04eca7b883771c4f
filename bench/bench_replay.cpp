// The replay's two figures: how many frames a second it plays at --speed
// max, and how long a seek takes in a two-hour recording. The recordings are
// made by the recording writer directly from the full-grid simulator (300
// variables, 64 cars, every car moving: the worst case), 20 frames a second
// of recorded time, generated as fast as they can be written; they are made
// once in $QUORVANT_BENCH_DIR (default: the system's temporary folder) and
// kept for the next run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "full_grid_image.h"
#include "memory_file_folder.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/output_file.h"
#include "platform/stop_signal.h"
#include "platform/telemetry_memory_simulator.h"
#include "recording/recording_file_writer.h"
#include "recording/recording_reader.h"
#include "replay/played_memory.h"
#include "replay/player.h"
#include "replay/recording_file.h"
#include "replay/recording_timeline.h"

using namespace quorvant;
using namespace quorvant::replay;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kFrameNs = 50'000'000;  // the daemon reads 20 times a second

fs::path bench_dir() {
  const char* dir = std::getenv("QUORVANT_BENCH_DIR");
  return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::temp_directory_path();
}

// A recording of `minutes` of the full grid at `path`, made unless it is there.
fs::path full_grid_recording(int minutes) {
  const fs::path path =
      bench_dir() / ("quorvant-bench-full-grid-" + std::to_string(minutes) + "min.qrec");
  if (fs::exists(path)) return path;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::uint64_t> memory((FullGridSimulator::image_size() + 7) / 8);
  const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(memory.data()),
                                   FullGridSimulator::image_size());
  FullGridSimulator simulator(bytes);
  platform::MemoryImageSimulator reader(bytes);
  reader.freeze();
  const platform::TelemetryCapture first = reader.capture();
  const recording::VariableLayout layout{first.layout->version, first.layout->tick_rate,
                                         first.layout->buffer_length, first.layout->variable_count,
                                         first.layout->variable_headers};
  const fs::path partial = path.string() + ".partial";
  fs::remove(partial);
  {
    const recording::CaptureTime start{1'000'000'000'000, 1'798'858'800'000'000'000};
    recording::RecordingFileWriter writer(platform::create_new_file(partial), layout, start);
    writer.write_session_info(start, 1, first.session_info ? first.session_info->text : "");
    const std::int64_t frames = std::int64_t{minutes} * 60 * 20;
    for (std::int64_t i = 0; i < frames; ++i) {
      for (int tick = 0; tick < 3; ++tick) simulator.step(1);  // 60 Hz read at 20 Hz
      reader.freeze();
      const platform::TelemetryCapture capture = reader.capture();
      const recording::CaptureTime at{start.monotonic_ns + i * kFrameNs,
                                      start.wall_ns + i * kFrameNs};
      writer.write_frame(at, capture.tick_count, capture.frame->bytes());
    }
    writer.finish();
  }
  fs::rename(partial, path);
  std::cerr << "made " << path << " (" << fs::file_size(path) / 1e6 << " MB) in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
            << " s\n";
  return path;
}

// A seek to a random time of the two-hour recording, from opening the file
// to the first frame there, as quorvant-replay --from does.
void BM_SeekInTwoHours(benchmark::State& state) {
  const fs::path path = full_grid_recording(120);
  std::mt19937_64 random(7);
  const bool reopen = state.range(0) != 0;
  auto reader = std::make_unique<recording::RecordingReader>(path);
  const std::int64_t first = reader->first_time().monotonic_ns;
  const std::int64_t length = reader->last_time().monotonic_ns - first;
  recording::Record record;
  for (auto _ : state) {
    if (reopen) reader = std::make_unique<recording::RecordingReader>(path);
    reader->seek(first + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(length)));
    while (reader->next(record) && record.kind != recording::RecordKind::frame) {
    }
    benchmark::DoNotOptimize(record.buffer.data());
  }
  state.SetLabel(reopen ? "open + seek + first frame" : "seek + first frame");
}
BENCHMARK(BM_SeekInTwoHours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A memory for the player that nobody reads: the cost of the play alone.
class UnreadMemory final : public telemetry_writer::SimulatorMemory {
 public:
  UnreadMemory(std::size_t size, std::int64_t& updates)
      : words_((size + 7) / 8), size_(size), updates_(updates) {}
  std::span<std::byte> bytes() override {
    return {reinterpret_cast<std::byte*>(words_.data()), size_};
  }
  void publish() override {}
  void signal_update() override { ++updates_; }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t size_;
  std::int64_t& updates_;
};

// Ten minutes of the full grid played at --speed max: frames a second, into
// memory nobody reads (0) or into the memory file the daemon reads (1).
void BM_ReplayAtMaxSpeed(benchmark::State& state) {
  const fs::path path = full_grid_recording(10);
  platform::SystemClock clock;
  platform::StopSignal stop;
  platform::ProcessEnvironment environment;
  environment.set("QUORVANT_SIM_MEMORY", (bench_dir() / "quorvant-bench-sim-memory").string());
  const bool into_file = state.range(0) != 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<RecordingFile>> files;
    files.push_back(open_recording_file(path));
    RecordingTimeline timeline(std::move(files));
    PlayedMemory memory(
        [&](std::size_t size) -> std::unique_ptr<telemetry_writer::SimulatorMemory> {
          if (into_file) return telemetry_writer::make_simulator_memory(size, environment);
          return std::make_unique<UnreadMemory>(size, frames);
        });
    Player player(timeline, memory, clock, stop, {.speed = 0});
    player.play();
    if (into_file) frames += 10 * 60 * 20;
  }
  state.SetLabel(into_file ? "into the memory file" : "into unread memory");
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayAtMaxSpeed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
