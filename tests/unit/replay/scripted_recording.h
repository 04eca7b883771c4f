#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "recording_bytes.h"
#include "replay/recording_file.h"
#include "telemetry_writer/simulator_memory.h"

namespace quorvant::testing {

// The variable layout of the scripted recordings: "SessionTick" (int at 0),
// "Lap" (int at 4) and, with `extra`, more ints after them.
recording::VariableLayout scripted_layout(int extra = 0);

// A recording file made of records a test lists, seeking as the format's
// reader does. Times are seconds from the file's start at `origin_ns`.
class ScriptedFile final : public replay::RecordingFile {
 public:
  explicit ScriptedFile(recording::VariableLayout layout = scripted_layout(),
                        std::int64_t origin_ns = 1'000'000'000'000);

  // A frame with the simulator's tick count `tick`, "SessionTick" = `tick`
  // and "Lap" = `lap`.
  ScriptedFile& frame(double at, std::int32_t tick, std::int32_t lap = 1);
  // Frames every 0.05 s from `from` (inclusive) to `to` (exclusive), ticks
  // from `first_tick` in steps of 3 (a 60 Hz simulator read at 20 Hz).
  ScriptedFile& frames(double from, double to, std::int32_t first_tick, std::int32_t lap = 1);
  ScriptedFile& session_info(double at, std::string text);
  ScriptedFile& state(double at, std::string json);
  ScriptedFile& marker(double at, recording::MarkerKind kind, std::uint64_t count = 0);

  const recording::VariableLayout& layout() const override { return layout_; }
  recording::CaptureTime first_time() const override;
  recording::CaptureTime last_time() const override;
  bool next(recording::Record& record) override;
  void seek(std::int64_t monotonic_ns) override;
  void rewind() override;
  std::vector<std::int64_t> lap_starts(std::int32_t lap) override;

  std::int64_t time_ns(double at) const;

 private:
  struct Entry {
    recording::Record record;
    std::vector<std::byte> buffer;
    std::string text;
    std::int32_t lap = 0;
  };
  Entry& add(double at, recording::RecordKind kind);

  recording::VariableLayout layout_;
  std::int64_t origin_ns_;
  std::vector<Entry> entries_;
  // What next() hands out: the records a seek puts first, then the entries.
  std::vector<const Entry*> preface_;
  std::size_t at_ = 0;
};

// What a reader of the played memory sees at one moment.
struct MemorySight {
  double time = 0;  // the clock's monotonic time, seconds
  bool connected = false;
  std::int32_t tick = 0;          // the newest buffer's tick count
  std::int32_t session_tick = 0;  // its "SessionTick"
  std::int32_t session_info_update = 0;
  std::string session_info;
  int block = 0;  // which block (1 the first made)
  int variable_count = 0;
};

// The simulator's memory in this process for the player's tests: blocks in
// memory, with what a reader saw at each update (and at each sample()).
class WatchedMemory {
 public:
  explicit WatchedMemory(platform::Clock& clock) : clock_(clock) {}

  // For PlayedMemory: a new block, or SimulatorMemoryInUse while `refuse`
  // says so.
  std::unique_ptr<telemetry_writer::SimulatorMemory> make(std::size_t size);
  // What a reader sees now (nothing connected before the first block).
  MemorySight look() const;
  // Adds look() to the samples.
  void sample() { samples.push_back(look()); }

  std::vector<MemorySight> updates;  // one per signalled update
  std::vector<MemorySight> samples;
  int refuse = 0;  // refuse this many makes
  int published = 0;

 private:
  class Block;
  platform::Clock& clock_;
  Block* block_ = nullptr;  // the newest, while it lives
  int blocks_ = 0;
};

}  // namespace quorvant::testing
