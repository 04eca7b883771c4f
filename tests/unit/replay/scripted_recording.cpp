/*
 * Gives the player's tests a recording without a file and a simulator memory without shared
 * memory. ScriptedFile appends the records a test lists to entries_, and next() hands them out
 * from a position that seek() and rewind() move. WatchedMemory makes the blocks the player writes
 * to; each signalled update decodes the block's header as a reader would and stores the result. A
 * script should be complete before it is read, because after a seek preface_ points into entries_,
 * and appending can move those entries.
 */
#include "scripted_recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/shared_memory_access.h"
#include "platform/telemetry_memory_header.h"
#include "platform/telemetry_memory_layout.h"

namespace quorvant::testing {

namespace layout = platform::telemetry_layout;

namespace {

void put_i32(std::byte* at, std::int32_t value) {
  // Copying the bytes works at any alignment, which a cast to an integer pointer would not.
  std::memcpy(at, &value, sizeof value);
}

std::int32_t get_i32(const std::byte* at) {
  std::int32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

recording::VariableLayout scripted_layout(int extra) {
  std::vector<std::string> names = {"SessionTick", "Lap"};
  for (int i = 0; i < extra; ++i) names.push_back("Extra" + std::to_string(i));
  return variable_layout(names);
}

ScriptedFile::ScriptedFile(recording::VariableLayout layout, std::int64_t origin_ns)
    : layout_(std::move(layout)), origin_ns_(origin_ns) {}

std::int64_t ScriptedFile::time_ns(double at) const {
  // Rounds to the nearest nanosecond, so a product that lands just under a whole number does not
  // lose one.
  return origin_ns_ + std::llround(at * 1e9);
}

// The returned reference holds only until the next add(), since entries_ may reallocate.
ScriptedFile::Entry& ScriptedFile::add(double at, recording::RecordKind kind) {
  Entry& entry = entries_.emplace_back();
  entry.record.kind = kind;
  entry.record.time = {time_ns(at), 1'800'000'000'000'000'000 + time_ns(at)};
  return entry;
}

ScriptedFile& ScriptedFile::frame(double at, std::int32_t tick, std::int32_t lap) {
  Entry& entry = add(at, recording::RecordKind::frame);
  entry.record.tick_count = tick;
  // resize() fills with zeros, so the extra variables read 0. The layout needs at least 8 bytes
  // for the two writes below.
  entry.buffer.resize(static_cast<std::size_t>(layout_.buffer_length));
  put_i32(entry.buffer.data(), tick);
  put_i32(entry.buffer.data() + 4, lap);
  // Kept beside the buffer so that lap_starts() need not decode it.
  entry.lap = lap;
  return *this;
}

ScriptedFile& ScriptedFile::frames(double from, double to, std::int32_t first_tick,
                                   std::int32_t lap) {
  // Each time is computed from the index, so errors do not add up, and the 1e-9 keeps `to` out
  // when rounding lands just below it. From 0 to 1 this makes 20 frames, the last at 0.95 with
  // first_tick + 57.
  for (int i = 0; from + i * 0.05 < to - 1e-9; ++i) frame(from + i * 0.05, first_tick + 3 * i, lap);
  return *this;
}

ScriptedFile& ScriptedFile::session_info(double at, std::string text) {
  add(at, recording::RecordKind::session_info).text = std::move(text);
  return *this;
}

ScriptedFile& ScriptedFile::state(double at, std::string json) {
  add(at, recording::RecordKind::state).text = std::move(json);
  return *this;
}

ScriptedFile& ScriptedFile::marker(double at, recording::MarkerKind kind, std::uint64_t count) {
  Entry& entry = add(at, recording::RecordKind::marker);
  entry.record.marker = kind;
  entry.record.count = count;
  return *this;
}

recording::CaptureTime ScriptedFile::first_time() const {
  // Takes the first record listed, not the earliest, so a script must be in time order.
  return entries_.empty() ? recording::CaptureTime{origin_ns_, 0} : entries_.front().record.time;
}

recording::CaptureTime ScriptedFile::last_time() const {
  return entries_.empty() ? recording::CaptureTime{origin_ns_, 0} : entries_.back().record.time;
}

bool ScriptedFile::next(recording::Record& record) {
  const Entry* entry = nullptr;
  if (!preface_.empty()) {
    entry = preface_.front();
    preface_.erase(preface_.begin());
  } else if (at_ < entries_.size()) {
    entry = &entries_[at_++];
  } else {
    return false;
  }
  record = entry->record;
  // The buffer and text live in the entry, not in its record, so they are set after the whole
  // record has been copied.
  record.buffer = entry->buffer;
  record.text = entry->text;
  return true;
}

// Stops at the first frame at or after the time and remembers the last session info and state
// passed on the way. With states at 0 and 1 s, a seek to 2 s hands out the one from 1 s and then
// the frame. Markers passed over are not handed out. When no frame is late enough, only the
// remembered records remain.
void ScriptedFile::seek(std::int64_t monotonic_ns) {
  preface_.clear();
  const Entry* session_info = nullptr;
  const Entry* state = nullptr;
  at_ = 0;
  while (at_ < entries_.size() && !(entries_[at_].record.kind == recording::RecordKind::frame &&
                                    entries_[at_].record.time.monotonic_ns >= monotonic_ns)) {
    const Entry& entry = entries_[at_++];
    if (entry.record.kind == recording::RecordKind::session_info) session_info = &entry;
    if (entry.record.kind == recording::RecordKind::state) state = &entry;
  }
  if (session_info) preface_.push_back(session_info);
  if (state) preface_.push_back(state);
}

void ScriptedFile::rewind() {
  // Otherwise records left from a seek would come first and then again from the entries.
  preface_.clear();
  at_ = 0;
}

std::vector<std::int64_t> ScriptedFile::lap_starts(std::int32_t lap) {
  std::vector<std::int64_t> starts;
  std::optional<std::int32_t> before;
  for (const Entry& entry : entries_) {
    // Other records keep lap at 0 and would break a run of frames in two.
    if (entry.record.kind != recording::RecordKind::frame) continue;
    // An empty `before` differs from any lap, so the first frame can be a start. Laps 1, 1, 2, 1
    // give two starts for lap 1.
    if (entry.lap == lap && before != lap) starts.push_back(entry.record.time.monotonic_ns);
    before = entry.lap;
  }
  return starts;
}

class WatchedMemory::Block final : public telemetry_writer::SimulatorMemory {
 public:
  Block(WatchedMemory& watch, std::size_t size)
      : watch_(watch), words_((size + 7) / 8), size_(size) {}
  ~Block() override {
    // A newer block may already have taken this one's place, and it must stay.
    if (watch_.block_ == this) watch_.block_ = nullptr;
  }
  std::span<std::byte> bytes() override {
    return {reinterpret_cast<std::byte*>(words_.data()), size_};
  }
  void publish() override { ++watch_.published; }
  void signal_update() override { watch_.updates.push_back(watch_.look()); }

 private:
  WatchedMemory& watch_;
  std::vector<std::uint64_t> words_;  // 8-byte aligned
  std::size_t size_;
};

std::unique_ptr<telemetry_writer::SimulatorMemory> WatchedMemory::make(std::size_t size) {
  // With refuse at 2, two calls throw and the third makes a block; refused calls do not count in
  // blocks_.
  if (refuse > 0) {
    --refuse;
    throw telemetry_writer::SimulatorMemoryInUse("taken");
  }
  auto block = std::make_unique<Block>(*this, size);
  // The caller owns the block; this pointer only watches it until the destructor clears it.
  block_ = block.get();
  ++blocks_;
  return block;
}

MemorySight WatchedMemory::look() const {
  MemorySight sight;
  sight.time = static_cast<double>(clock_.monotonic_ns()) / 1e9;
  if (block_ == nullptr) return sight;
  const std::byte* base = block_->bytes().data();
  sight.block = blocks_;
  sight.connected = (get_i32(base + layout::kStatusAt) & layout::kConnectedBit) != 0;
  sight.variable_count = get_i32(base + layout::kVariableCountAt);
  sight.session_info_update = get_i32(base + layout::kSessionInfoUpdateAt);
  const std::int32_t info_at = get_i32(base + layout::kSessionInfoOffsetAt);
  // Reads up to the first zero byte, so the text in the block must end with one.
  sight.session_info = std::string(reinterpret_cast<const char*>(base + info_at));
  const int buffers = get_i32(base + layout::kBufferCountAt);
  std::int32_t newest_at = 0;
  sight.tick = 0;
  for (int i = 0; i < buffers; ++i) {
    const std::int32_t tick = get_i32(base + platform::tick_count_offset(i));
    // The largest tick count wins: with 30, 33 and 27 the second buffer is read. A buffer at 0
    // counts as not yet written.
    if (tick > sight.tick) {
      sight.tick = tick;
      newest_at = get_i32(base + layout::kBufferDescriptorsAt + i * layout::kBufferDescriptorSize +
                          layout::kOffsetInDescriptor);
    }
  }
  // SessionTick is read at the very start of the buffer, so the layout must list it first.
  if (sight.tick > 0) sight.session_tick = get_i32(base + newest_at);
  return sight;
}

}  // namespace quorvant::testing
