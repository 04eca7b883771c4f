#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "recording/recording_types.h"
#include "telemetry_writer/simulator_memory.h"
#include "telemetry_writer/telemetry_block.h"

namespace quorvant::replay {

// The simulator's memory as a replay keeps it. Recorded buffers go in under
// tick counts that only rise: the recorded count moved by an offset that is
// raised whenever the recorded count would not rise (a seek back, a loop, a
// new file), so a reader that takes the highest count never sees time run
// backwards. A frame whose recorded count stands still in continuous play
// is left out, as the simulator stood still then.
//
// The simulator goes away with go_away() (the connected bit goes off) and
// comes back with the next frame: in the same block when the layout stayed,
// else in a fresh one, published where the old one was. Once the counts
// reach the top of their range, the memory goes away by itself at a frame,
// to come back in a fresh block counting from 1.
class PlayedMemory {
 public:
  // Makes a block of the simulator's memory of a given size; may throw
  // telemetry_writer::SimulatorMemoryInUse.
  using MakeMemory =
      std::function<std::unique_ptr<telemetry_writer::SimulatorMemory>(std::size_t size)>;

  explicit PlayedMemory(MakeMemory make);
  // The simulator quits: disconnected, then the memory goes.
  ~PlayedMemory();
  PlayedMemory(const PlayedMemory&) = delete;
  PlayedMemory& operator=(const PlayedMemory&) = delete;

  // The layout of the frames from now on; another than the block's makes
  // the next appearance a fresh block.
  void use_layout(const recording::VariableLayout& layout);

  // The session info from now on (Windows-1252, as recorded), published at
  // once into the block there is. False when that block has no room for it:
  // the simulator must go away, and comes back in a larger block.
  bool session_info(std::string_view text);

  // Publishes a recorded frame, coming back first when away. False when the
  // memory could not be made because its place is taken (on Windows, a
  // reader may still hold the block that went): nothing was written; try
  // again later. When the tick counts are used up it writes nothing and goes
  // away (present() turns false): give the frame again after a while.
  // Throws std::invalid_argument for a buffer of the wrong size or a layout
  // the memory cannot hold.
  bool frame(std::int32_t recorded_tick, std::span<const std::byte> buffer);

  // The simulator goes away: the connected bit goes off.
  void go_away();

  bool present() const { return connected_; }
  // The newest tick count written (0 before the first).
  std::int64_t tick_count() const { return last_written_; }
  // Blocks made so far (a fresh one per layout, or for room).
  int blocks_made() const { return blocks_made_; }

 private:
  bool come_back();
  bool block_fits() const;

  MakeMemory make_;
  std::unique_ptr<telemetry_writer::SimulatorMemory> memory_;
  std::optional<telemetry_writer::TelemetryBlock> block_;
  recording::VariableLayout layout_;        // of the frames to come
  recording::VariableLayout block_layout_;  // of the block there is
  std::optional<std::string> session_info_;
  std::int32_t session_info_update_ = 0;
  bool connected_ = false;
  bool published_ = false;
  bool continuous_ = false;  // the last frame was written and nothing broke since
  bool renew_ = false;       // the next appearance takes a fresh block
  std::int32_t last_recorded_ = 0;
  std::int64_t last_written_ = 0;
  std::int64_t offset_ = 0;
  int blocks_made_ = 0;
};

}  // namespace quorvant::replay
