// The flight recorder's file: its size in MB per hour for the rig emulator's
// session (one car driving laps) and for the full grid with every car moving
// (the worst case: every array takes new random values each tick), the
// writer's CPU per frame, and the time to open a two-hour recording and seek
// into it. Ten minutes of frames at the loop's 20 a second each (the
// simulator publishes at 60 Hz; the loop takes every third tick), with the
// state record the daemon writes for each (its countdown changes each frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "full_grid_image.h"
#include "platform/output_file.h"
#include "platform/telemetry_memory_simulator.h"
#include "recording/recording_file_writer.h"
#include "recording/recording_reader.h"
#include "sim_emulator/car.h"
#include "sim_emulator/session_info.h"
#include "sim_emulator/telemetry_frame.h"
#include "sim_emulator/variable_table.h"
#include "telemetry_image.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::recording;

namespace {

constexpr int kFramesPerSecond = 20;
constexpr std::int64_t kFrameNs = 1'000'000'000 / kFramesPerSecond;
constexpr int kTenMinutes = 10 * 60 * kFramesPerSecond;

// Counts what is written, keeping nothing.
class CountingFile final : public platform::OutputFile {
 public:
  explicit CountingFile(std::uint64_t& bytes) : bytes_(bytes) {}
  void write(std::span<const std::byte> bytes) override { bytes_ += bytes.size(); }
  void sync() override {}
  bool unlinked() const override { return false; }

 private:
  std::uint64_t& bytes_;
};

VariableLayout layout_of(const platform::TelemetryCapture& capture) {
  const auto& l = *capture.layout;
  return {l.version, l.tick_rate, l.buffer_length, l.variable_count, l.variable_headers};
}

CaptureTime time_of(int frame) {
  return {frame * kFrameNs, 1'798'000'000'000'000'000 + frame * kFrameNs};
}

// The daemon's state text of a driven session, its countdown at `frame`.
std::string state_at(int frame) {
  return "{\"session_active\": true, \"last_lap_completed\": null, \"command_active\": 0, "
         "\"session_timer_started\": true, \"session_start_time\": 1798000000.0, "
         "\"session_limits\": {\"session_max_minutes\": 30}, \"kick_pending\": false, "
         "\"kick_in_progress\": false, \"missed_session_in_progress\": false, "
         "\"time_remaining_sec\": " +
         std::to_string(1800.0 - frame * 0.05) + ", \"start_timeout_sec\": 0}";
}

// The emulator's session: its variable table and session info, its car
// driving from the first second.
class EmulatorSession {
 public:
  EmulatorSession() : image_(sim_emulator::simulator_variables()), car_({}) {
    auto& writer = image_.writer();
    for (const auto& variable : sim_emulator::simulator_variables()) {
      if (variable.count > 1 && variable.name.starts_with("CarIdx")) {
        writer.set_value(variable.name, -1.0);
      }
    }
    writer.publish_session_info(sim_emulator::session_info_yaml({}));
    writer.set_connected(true);
    writer.publish_tick();
    car_.click(400, 110, 800);  // the DRIVE button
  }

  // Moves on by one frame of the loop (three simulator ticks) and reads it.
  platform::TelemetryCapture next() {
    for (int i = 0; i < 3; ++i) {
      ++tick_;
      const double now = tick_ / 60.0;
      car_.advance(now);
      for (const auto& [name, value] : sim_emulator::telemetry_frame(car_.state(), tick_, now)) {
        if (name.starts_with("CarIdx")) {
          image_.writer().set_element(name, 0, value);
        } else {
          image_.writer().set_value(name, value);
        }
      }
      image_.writer().publish_tick();
    }
    simulator_.freeze();
    return simulator_.capture();
  }

 private:
  testing::TelemetryImage image_;
  platform::MemoryImageSimulator simulator_{image_.memory()};
  sim_emulator::Car car_;
  int tick_ = 0;
};

// The full grid, every car moving at each of the simulator's ticks.
class FullGridSession {
 public:
  FullGridSession() : memory_(FullGridSimulator::image_size()), grid_(memory_) {}
  platform::TelemetryCapture next() {
    for (int i = 0; i < 3; ++i) grid_.step(1);
    simulator_.freeze();
    return simulator_.capture();
  }

 private:
  std::vector<std::byte> memory_;
  FullGridSimulator grid_;
  platform::MemoryImageSimulator simulator_{memory_};
};

template <class Session>
void record_ten_minutes(benchmark::State& bench) {
  std::uint64_t bytes = 0;
  double write_seconds = 0;
  std::size_t buffer_length = 0;
  for (auto _ : bench) {
    Session session;
    auto first = session.next();
    buffer_length = first.frame->bytes().size();
    RecordingFileWriter writer(std::make_unique<CountingFile>(bytes), layout_of(first), time_of(0));
    writer.write_session_info(time_of(0), first.session_info->update, first.session_info->text);
    for (int i = 0; i < kTenMinutes; ++i) {
      const auto capture = i == 0 ? first : session.next();
      const std::string state = state_at(i);
      const auto start = std::chrono::steady_clock::now();
      writer.write_frame(time_of(i), capture.tick_count, capture.frame->bytes());
      writer.write_state(time_of(i), state);
      write_seconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    writer.finish();
  }
  bench.counters["MB_per_hour"] = static_cast<double>(bytes) * 6 / 1e6;
  bench.counters["frame_bytes"] = static_cast<double>(buffer_length);
  bench.counters["write_us_per_frame"] = write_seconds * 1e6 / kTenMinutes;
  bench.counters["writer_cpu_percent_at_20Hz"] = write_seconds * 100 / 600;
}

void BM_RecordingSizeEmulatorSession(benchmark::State& bench) {
  record_ten_minutes<EmulatorSession>(bench);
}
BENCHMARK(BM_RecordingSizeEmulatorSession)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RecordingSizeFullGridAllMoving(benchmark::State& bench) {
  record_ten_minutes<FullGridSession>(bench);
}
BENCHMARK(BM_RecordingSizeFullGridAllMoving)->Iterations(1)->Unit(benchmark::kSecond);

// A two-hour recording of the emulator's session on disk, written directly;
// then opening it (header and index) and seeking to 100 seeded times.
void BM_OpenAndSeekTwoHours(benchmark::State& bench) {
  testing::TempDir dir;
  const auto path = dir.path() / "two-hours.qrec";
  constexpr int kTwoHours = 2 * 3600 * kFramesPerSecond;
  {
    EmulatorSession session;
    auto first = session.next();
    RecordingFileWriter writer(platform::create_new_file(path), layout_of(first), time_of(0));
    writer.write_session_info(time_of(0), first.session_info->update, first.session_info->text);
    for (int i = 0; i < kTwoHours; ++i) {
      const auto capture = i == 0 ? first : session.next();
      writer.write_frame(time_of(i), capture.tick_count, capture.frame->bytes());
      writer.write_state(time_of(i), state_at(i));
    }
    writer.finish();
  }
  double worst_ms = 0;
  double total_ms = 0;
  int seeks = 0;
  for (auto _ : bench) {
    for (int s = 0; s < 100; ++s) {
      const int frame = static_cast<int>((s * 7919LL) % kTwoHours);
      const auto start = std::chrono::steady_clock::now();
      RecordingReader reader(path);
      reader.seek(time_of(frame).monotonic_ns);
      Record record;
      while (reader.next(record) && record.kind != RecordKind::frame) {
      }
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      benchmark::DoNotOptimize(record.tick_count);
      worst_ms = std::max(worst_ms, ms);
      total_ms += ms;
      ++seeks;
    }
  }
  bench.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  bench.counters["open_and_seek_ms_mean"] = total_ms / seeks;
  bench.counters["open_and_seek_ms_worst"] = worst_ms;
}
BENCHMARK(BM_OpenAndSeekTwoHours)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
