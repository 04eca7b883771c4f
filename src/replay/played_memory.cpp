#include "replay/played_memory.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace quorvant::replay {

namespace {

// Room for the largest session info of a full grid, twice over.
constexpr std::size_t kSessionInfoRoom = std::size_t{1} << 20;
// The simulator keeps three rotating buffers.
constexpr int kBuffers = 3;

}  // namespace

PlayedMemory::PlayedMemory(MakeMemory make) : make_(std::move(make)) {}

PlayedMemory::~PlayedMemory() {
  go_away();
  block_.reset();
  memory_.reset();
}

void PlayedMemory::use_layout(const recording::VariableLayout& layout) {
  layout_ = layout;
}

bool PlayedMemory::block_fits() const {
  return block_ && !renew_ && block_layout_ == layout_ &&
         (!session_info_ || session_info_->size() < block_->shape().session_info_capacity);
}

bool PlayedMemory::session_info(std::string_view text) {
  session_info_ = std::string(text);
  if (!block_) return true;
  if (text.size() >= block_->shape().session_info_capacity) return false;
  block_->publish_session_info(text, ++session_info_update_);
  return true;
}

void PlayedMemory::go_away() {
  if (connected_) block_->set_connected(false);
  connected_ = false;
  continuous_ = false;
}

bool PlayedMemory::come_back() {
  if (block_fits()) return true;
  // The old block goes first: on Windows its name must be free for the new one.
  block_.reset();
  memory_.reset();
  telemetry_writer::TelemetryBlockShape shape;
  shape.version = layout_.version;
  shape.tick_rate = layout_.tick_rate;
  shape.variable_count = layout_.variable_count;
  shape.buffer_length = static_cast<std::size_t>(std::max(layout_.buffer_length, 0));
  shape.buffer_count = kBuffers;
  shape.session_info_capacity =
      std::max(kSessionInfoRoom, std::bit_ceil(session_info_ ? session_info_->size() + 1 : 1));
  try {
    memory_ = make_(telemetry_writer::TelemetryBlock::size(shape));
  } catch (const telemetry_writer::SimulatorMemoryInUse&) {
    return false;
  }
  block_.emplace(memory_->bytes(), shape, layout_.variable_headers);
  block_layout_ = layout_;
  published_ = false;
  renew_ = false;
  ++blocks_made_;
  if (session_info_) block_->publish_session_info(*session_info_, ++session_info_update_);
  return true;
}

bool PlayedMemory::frame(std::int32_t recorded_tick, std::span<const std::byte> buffer) {
  if (!connected_ && !come_back()) return false;
  if (continuous_ && recorded_tick == last_recorded_) return true;
  std::int64_t written = std::int64_t{recorded_tick} + offset_;
  if (written <= last_written_) {
    offset_ = last_written_ + 1 - recorded_tick;
    written = last_written_ + 1;
  }
  if (written > std::numeric_limits<std::int32_t>::max()) {
    // The counts are used up: the simulator goes away and comes back in a
    // fresh block, where counting starts again at 1 without going backwards.
    go_away();
    renew_ = true;
    last_written_ = 0;
    offset_ = 1 - std::int64_t{recorded_tick};
    return true;
  }
  block_->publish_buffer(buffer, static_cast<std::int32_t>(written));
  if (!connected_) {
    block_->set_connected(true);
    connected_ = true;
    if (!published_) memory_->publish();
    published_ = true;
  }
  memory_->signal_update();
  last_written_ = written;
  last_recorded_ = recorded_tick;
  continuous_ = true;
  return true;
}

}  // namespace quorvant::replay
