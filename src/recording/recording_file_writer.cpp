/*
 * Turns captured frames, session info, states and markers into a file of compressed chunks. The
 * write methods call before_record(), which closes a full chunk and opens the next, then append
 * their record to the open chunk's raw bytes. close_chunk() compresses those bytes and hands
 * header and payload to put(), whose running byte count supplies the offsets in the chunk index.
 * finish() writes that index after the last chunk. Counters and flags change after the write they
 * depend on, which lets a failed call be repeated.
 */
#include "recording/recording_file_writer.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

#include "platform/telemetry_variable_table.h"
#include "recording/byte_order.h"
#include "recording/crc32c.h"
#include "recording/format_bytes.h"
#include "recording/recording_format.h"
#include "recording/zstd_codec.h"

namespace quorvant::recording {

namespace {

// Applies the bounds the reader also enforces, so a layout the reader would refuse is turned down
// before a byte is written. The count is checked before it is multiplied, as a negative one would
// become a huge size.
void check_layout(const VariableLayout& layout) {
  if (layout.variable_count < 0 || layout.variable_count > format::kMaxVariables) {
    throw std::invalid_argument(fmt::format("{} variables", layout.variable_count));
  }
  if (layout.buffer_length <= 0 || layout.buffer_length > format::kMaxBufferLength) {
    throw std::invalid_argument(fmt::format("a buffer of {} bytes", layout.buffer_length));
  }
  if (layout.variable_headers.size() !=
      static_cast<std::size_t>(layout.variable_count) * format::kVariableHeaderSize) {
    throw std::invalid_argument("the variable headers do not match the variable count");
  }
}

// Where an integer "Lap" lies in the buffer, or -1.
int lap_offset(const VariableLayout& layout) {
  const auto table =
      platform::TelemetryVariableTable::parse(layout.variable_headers, layout.variable_count);
  const platform::TelemetryVariable* lap = table.find("Lap");
  if (lap == nullptr || lap->value_type() != platform::TelemetryValueType::integer) return -1;
  // A variable that ends past the buffer counts as absent, since write_frame() reads at this
  // offset in each frame.
  if (lap->end() == 0 || lap->end() > static_cast<std::size_t>(layout.buffer_length)) return -1;
  return static_cast<int>(lap->offset);
}

// Appends `buffer` XOR-ed with `previous` (of the same size).
void append_xor(std::string& out, std::span<const std::byte> buffer,
                std::span<const std::byte> previous) {
  // Bytes that did not change since the previous frame become zero, and long runs of zeros
  // compress well. Applying the same XOR again restores the frame. A 20-byte buffer takes two
  // 8-byte steps and then four single bytes; memcpy is used because neither side need be aligned.
  const std::size_t at = out.size();
  out.resize(at + buffer.size());
  char* to = out.data() + at;
  std::size_t i = 0;
  for (; i + 8 <= buffer.size(); i += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, buffer.data() + i, 8);
    std::memcpy(&b, previous.data() + i, 8);
    a ^= b;
    std::memcpy(to + i, &a, 8);
  }
  for (; i < buffer.size(); ++i) to[i] = static_cast<char>(buffer[i] ^ previous[i]);
}

}  // namespace

// The chunk being filled: its records before compression and what its
// header and index entry will say.
// Its buffers are kept from one chunk to the next: fresh ones each second
// would be fresh pages for the system to fault in.
class RecordingFileWriter::Chunk {
 public:
  // The old previous_frame stays in place but is not read: with has_frame false the next frame is
  // stored whole and replaces it.
  void reset() {
    raw.clear();
    entry = {};
    has_frame = false;
    has_session_info = false;
  }

  std::string raw;
  std::string payload;  // compressed
  std::vector<std::byte> previous_frame;
  ChunkEntry entry;
  bool has_frame = false;
  bool has_session_info = false;
};

RecordingFileWriter::RecordingFileWriter(std::unique_ptr<platform::OutputFile> file,
                                         const VariableLayout& layout, CaptureTime start,
                                         ChunkLimits limits)
    : file_(std::move(file)),
      layout_(layout),
      limits_(limits),
      compressor_(std::make_unique<ZstdCompressor>()),
      first_time_(start),
      last_time_(start) {
  // The layout is checked before its headers are parsed and before the file header goes out.
  check_layout(layout_);
  lap_variable_offset_ = lap_offset(layout_);
  put(as_bytes(file_header_bytes(layout_, start)));
}

RecordingFileWriter::~RecordingFileWriter() {
  if (finished_ || !file_) return;
  try {
    finish();
  } catch (const std::exception&) {
    // The chunks written so far stay readable without the index.
  }
}

void RecordingFileWriter::put(std::span<const std::byte> bytes) {
  // The count grows after the write has succeeded, so after a failure it still marks where the
  // repeated block will begin.
  file_->write(bytes);
  bytes_written_ += bytes.size();
}

// Makes sure a chunk is open and counts the coming record in it; `size` is the record's full
// length, head included. With the default span and a chunk begun at 5.0 s, a record at 5.9 s joins
// it and one at 6.0 s starts the next. A failed close throws before the new record has changed
// anything, so the caller can repeat it. A record larger than the size limit still goes in, since
// a new chunk is not measured against it.
void RecordingFileWriter::before_record(CaptureTime time, std::size_t size) {
  if (finished_ || index_written_) throw std::logic_error("the recording file is finished");
  if (chunk_ && (time.monotonic_ns - chunk_->entry.first.monotonic_ns >= limits_.span_ns ||
                 chunk_->raw.size() + size > limits_.max_raw_bytes)) {
    close_chunk();
  }
  if (!any_record_) first_time_ = time, any_record_ = true;
  last_time_ = time;
  if (chunk_) {
    chunk_->entry.last = time;
    ++chunk_->entry.records;
    return;
  }
  chunk_ = spare_ ? std::move(spare_) : std::make_unique<Chunk>();
  chunk_->reset();
  chunk_->entry.first = chunk_->entry.last = time;
  chunk_->entry.records = 1;
  // Points at an earlier chunk, even if this one later receives session info itself; 0 means none
  // was written yet, as offset 0 belongs to the file header.
  chunk_->entry.session_info_chunk = session_info_chunk_;
  if (!last_state_.empty()) {
    // The state in force, so that a reader starting here has it.
    put_record_head(chunk_->raw, RecordKind::state, time);
    put_le<std::uint32_t>(chunk_->raw, static_cast<std::uint32_t>(last_state_.size()));
    chunk_->raw += last_state_;
    ++chunk_->entry.records;
  }
}

void RecordingFileWriter::write_frame(CaptureTime time, std::int32_t tick_count,
                                      std::span<const std::byte> buffer) {
  if (buffer.size() != static_cast<std::size_t>(layout_.buffer_length)) {
    throw std::invalid_argument(fmt::format("a frame of {} bytes in a file of {}-byte frames",
                                            buffer.size(), layout_.buffer_length));
  }
  // The 5 bytes are the encoding byte and the 4-byte tick count.
  before_record(time, format::kRecordHead + 5 + buffer.size());
  // Taken after before_record(), which may have replaced the chunk.
  Chunk& chunk = *chunk_;
  put_record_head(chunk.raw, RecordKind::frame, time);
  // The first frame of a chunk is whole, so a chunk can be decoded without the one before it.
  chunk.raw += static_cast<char>(chunk.has_frame ? format::kFrameXorPrevious : format::kFrameWhole);
  put_le<std::int32_t>(chunk.raw, tick_count);
  if (chunk.has_frame) {
    append_xor(chunk.raw, buffer, chunk.previous_frame);
  } else {
    chunk.raw.append(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  }
  // Keeps the frame as captured, not its XOR-ed form, as the base for the next one.
  chunk.previous_frame.assign(buffer.begin(), buffer.end());
  if (lap_variable_offset_ >= 0) {
    const auto lap = get_le<std::int32_t>(buffer, static_cast<std::size_t>(lap_variable_offset_));
    if (!chunk.has_frame) chunk.entry.first_lap = lap;
    chunk.entry.last_lap = lap;
  }
  chunk.has_frame = true;
  ++chunk.entry.frames;
}

void RecordingFileWriter::write_session_info(CaptureTime time, std::int32_t update,
                                             std::string_view text) {
  if (text.size() > format::kMaxSessionInfo) {
    throw std::invalid_argument(fmt::format("session info of {} bytes", text.size()));
  }
  before_record(time, format::kRecordHead + 8 + text.size());
  put_record_head(chunk_->raw, RecordKind::session_info, time);
  put_le<std::int32_t>(chunk_->raw, update);
  put_le<std::uint32_t>(chunk_->raw, static_cast<std::uint32_t>(text.size()));
  chunk_->raw += text;
  chunk_->has_session_info = true;
}

void RecordingFileWriter::write_state(CaptureTime time, std::string_view json) {
  if (json.size() > format::kMaxStateText) {
    throw std::invalid_argument(fmt::format("a state of {} bytes", json.size()));
  }
  before_record(time, format::kRecordHead + 4 + json.size());
  put_record_head(chunk_->raw, RecordKind::state, time);
  put_le<std::uint32_t>(chunk_->raw, static_cast<std::uint32_t>(json.size()));
  chunk_->raw += json;
  // Set after before_record(), so a chunk opened by this very record begins with the older state,
  // followed by the new one.
  last_state_ = json;
}

void RecordingFileWriter::write_marker(CaptureTime time, MarkerKind kind, std::uint64_t count) {
  before_record(time, format::kRecordHead + 9);
  put_record_head(chunk_->raw, RecordKind::marker, time);
  chunk_->raw += static_cast<char>(kind);
  put_le<std::uint64_t>(chunk_->raw, count);
}

// The chunk stays open until its bytes are in the file: a write that fails
// (a full disk) may be tried again, after room was made, with nothing lost.
void RecordingFileWriter::close_chunk() {
  Chunk& chunk = *chunk_;
  std::string& payload = chunk.payload;
  compressor_->compress(as_bytes(chunk.raw), payload);
  // Offset and size go into a copy; the open chunk's own entry stays as it was if the write fails.
  ChunkEntry entry = chunk.entry;
  // With two variables the file header takes 48 + 2 * 144 + 4 = 340 bytes, so the first chunk lies
  // at 340. A payload of 1000 bytes makes its size 1080 and puts the next chunk at 1420.
  entry.offset = bytes_written_;
  entry.size = format::kChunkHeaderSize + payload.size();

  std::string block = chunk_header_bytes(entry, payload, chunk.raw.size());
  block += payload;
  put(as_bytes(block));  // one write: all of the chunk or none of it
  index_.push_back(entry);
  if (chunk.has_session_info) session_info_chunk_ = entry.offset;
  // The move leaves chunk_ null, which is how the other methods know that no chunk is open.
  spare_ = std::move(chunk_);
}

void RecordingFileWriter::close_open_chunk() {
  if (chunk_) close_chunk();
}

// A repeated call resumes at the step that failed: a closed chunk leaves chunk_ null, and
// index_written_ prevents a second index when only the sync went wrong.
void RecordingFileWriter::finish() {
  if (finished_) return;
  if (chunk_) close_chunk();
  if (!index_written_) write_index();
  file_->sync();
  finished_ = true;
  file_.reset();
}

void RecordingFileWriter::write_index() {
  // Taken before put() moves the count, because the trailer must point at the index's first byte.
  const std::uint64_t index_offset = bytes_written_;
  const std::string index = index_and_trailer_bytes(index_, index_offset);
  put(as_bytes(index));
  index_written_ = true;
}

}  // namespace quorvant::recording
