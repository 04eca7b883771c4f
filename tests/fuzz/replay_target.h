#pragma once

// What quorvant-replay does with a recording someone sent: --info's walk over
// it (laps, decisions, the session info's track and car) and the play at
// --speed max into memory, with a fake clock so the simulator's breaks cost
// nothing. Shared by the harness of raw bytes and the one that builds valid
// files. A damaged file must be a RecordingError, never a crash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "fake_clock.h"
#include "platform/input_file.h"
#include "platform/stop_signal.h"
#include "recording/recording_error.h"
#include "recording/recording_reader.h"
#include "replay/played_memory.h"
#include "replay/player.h"
#include "replay/recording_file.h"
#include "replay/recording_info.h"
#include "replay/recording_timeline.h"

namespace quorvant::fuzzing {

using namespace quorvant::replay;

namespace replay_target {

// Blocks beyond this are refused here: the format allows buffers of 64 MiB,
// more than a fuzzing run may allocate at every input.
constexpr std::size_t kLargestBlock = std::size_t{32} << 20;

class UnreadMemory final : public telemetry_writer::SimulatorMemory {
 public:
  explicit UnreadMemory(std::size_t size) : words_((size + 7) / 8), size_(size) {}
  std::span<std::byte> bytes() override {
    return {reinterpret_cast<std::byte*>(words_.data()), size_};
  }
  void publish() override {}
  void signal_update() override {}

 private:
  std::vector<std::uint64_t> words_;
  std::size_t size_;
};

inline void print_info(std::span<const std::byte> bytes) {
  recording::RecordingReader reader(platform::memory_input_file(bytes));
  std::ostringstream out;
  print_recording_info("fuzz.qrec", reader, out);
}

inline void play(std::span<const std::byte> bytes, const PlayOptions& options) {
  std::vector<std::unique_ptr<RecordingFile>> files;
  files.push_back(open_recording_file(platform::memory_input_file(bytes)));
  files.push_back(open_recording_file(platform::memory_input_file(bytes)));
  RecordingTimeline timeline(std::move(files));
  testing::FakeClock clock;
  platform::StopSignal stop;
  PlayedMemory memory([](std::size_t size) {
    if (size > kLargestBlock) throw std::length_error("a block too large for fuzzing");
    return std::make_unique<UnreadMemory>(size);
  });
  Player player(timeline, memory, clock, stop, options);
  player.play();
}

}  // namespace replay_target

// --info, then the play from the start (twice over: the second file is a
// break), from a lap's `occurrence`-th start and from `from_seconds`.
inline void run_replay(std::span<const std::byte> bytes, std::int32_t lap = 2, int occurrence = 1,
                       double from_seconds = 0) {
  using namespace replay_target;
  try {
    print_info(bytes);
  } catch (const recording::RecordingError&) {
  }
  std::vector<PlayOptions> runs = {
      PlayOptions{.speed = 0}, PlayOptions{.speed = 0, .lap = lap, .lap_occurrence = occurrence}};
  if (from_seconds > 0) runs.push_back(PlayOptions{.speed = 0, .from_seconds = from_seconds});
  for (const PlayOptions& options : runs) {
    try {
      play(bytes, options);
    } catch (const recording::RecordingError&) {
    } catch (const std::invalid_argument&) {
      // a variable layout no memory can hold, or no such lap
    } catch (const std::length_error&) {
    }
  }
}

}  // namespace quorvant::fuzzing
