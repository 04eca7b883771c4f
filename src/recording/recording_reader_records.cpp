/*
 * Walks a recording's records chunk by chunk: load_chunk brings one chunk into a Position,
 * parse_record takes one record out of it, and read_record steps across the chunk boundaries.
 * next() first gives out what seek() set aside and then goes on with read_record. That main walk
 * lives in at_, while lap_starts and last_session_info_in scan with a Position of their own and so
 * leave next()'s place alone. Texts and frame buffers in a Record point into the Position's
 * storage, which later reads overwrite.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "recording/byte_order.h"
#include "recording/crc32c.h"
#include "recording/recording_error.h"
#include "recording/recording_format.h"
#include "recording/recording_reader.h"
#include "recording/recording_reader_position.h"

namespace quorvant::recording {

namespace {

std::span<const std::byte> bytes_of(const std::string& raw) {
  return as_bytes(raw);
}

// Reads the records of one decompressed chunk, each checked against the
// bytes that are left before it is taken.
class RecordParser {
 public:
  RecordParser(const std::string& raw, std::size_t at, std::uint64_t chunk_offset)
      : raw_(bytes_of(raw)), at_(at), chunk_offset_(chunk_offset) {}

  // start_ counts decompressed bytes, which have no offset in the file, so the error carries the
  // chunk's file offset and the record's place goes into the text.
  [[noreturn]] void fail(const std::string& what) const {
    throw RecordingError(chunk_offset_,
                         fmt::format("in the chunk's records at byte {}: {}", start_, what));
  }
  void need(std::size_t size) const {
    // Compares with the bytes left, since at_ + size could wrap for a huge size. With 10 bytes
    // left, a take of 8 passes and leaves 2, and a second take of 8 fails.
    if (raw_.size() - at_ < size) fail("the record runs past the end of its chunk");
  }
  template <class T>
  T take() {
    need(sizeof(T));
    const T value = get_le<T>(raw_, at_);
    at_ += sizeof(T);
    return value;
  }
  std::span<const std::byte> take_bytes(std::size_t size) {
    need(size);
    const auto bytes = raw_.subspan(at_, size);
    at_ += size;
    return bytes;
  }
  void begin() { start_ = at_; }
  std::size_t at() const { return at_; }

 private:
  std::span<const std::byte> raw_;
  std::size_t at_;
  std::size_t start_ = 0;
  std::uint64_t chunk_offset_;
};

std::string_view as_text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void RecordingReader::load_chunk(Position& at, std::size_t index) {
  // Cleared first and set again on the last line, so a throw in between leaves no half-loaded
  // chunk to read from.
  at.loaded = false;
  at.chunk = index;
  at.at = 0;
  at.records = 0;
  at.has_frame = false;
  const ChunkEntry& entry = chunks_[index];
  std::vector<std::byte> head(format::kChunkHeaderSize);
  if (!file_->read_at(entry.offset, head)) {
    throw RecordingError(entry.offset, "cannot read the chunk header (the file changed?)");
  }
  const ChunkHeader header = parse_chunk_header(head, entry.offset, max_chunk_raw());
  if (header.entry != entry) {
    throw RecordingError(entry.offset, "the chunk does not match its index entry");
  }
  std::vector<std::byte> payload(header.payload_size);
  if (!file_->read_at(entry.offset + format::kChunkHeaderSize, payload)) {
    throw RecordingError(entry.offset, "cannot read the chunk's payload (the file changed?)");
  }
  // The checksum covers the compressed bytes, so a damaged payload is refused before zstd works on
  // it.
  if (crc32c(payload) != header.payload_crc) {
    throw RecordingError(entry.offset, "the chunk's checksum does not match");
  }
  const std::string problem = at.decompressor.decompress(payload, header.raw_size, at.raw);
  if (!problem.empty()) throw RecordingError(entry.offset + format::kChunkHeaderSize, problem);
  at.loaded = true;
}

bool RecordingReader::read_record(Position& at, Record& record) {
  // A loop, since a chunk may decompress to no bytes at all; it is stepped over if its header also
  // says 0 records.
  while (!at.loaded || at.at >= at.raw.size()) {
    if (at.loaded) {
      if (at.records != chunks_[at.chunk].records) {
        // Steps on before throwing, so the next call begins with the following chunk; the offset
        // reported is therefore that of at.chunk - 1.
        at.loaded = false, ++at.chunk;
        throw RecordingError(chunks_[at.chunk - 1].offset,
                             "the chunk holds another number of records than its header says");
      }
      ++at.chunk;
      at.loaded = false;
    }
    if (at.chunk >= chunks_.size()) return false;
    const std::size_t index = at.chunk;
    try {
      load_chunk(at, index);
    } catch (const RecordingError&) {
      at.chunk = index + 1;  // stand past the damaged chunk
      throw;
    }
    // Settled once for the whole chunk: an XOR frame builds on the frame before it, so decoding
    // cannot start at some later frame.
    at.decode_frames = !frames_wanted_ || frames_wanted_(index);
  }
  parse_record(at, record);
  return true;
}

void RecordingReader::parse_record(Position& at, Record& record) {
  // The parser moves its own copy of the place; at.at and at.records change only after the whole
  // record has been read.
  RecordParser parser(at.raw, at.at, chunks_[at.chunk].offset);
  try {
    parser.begin();
    // Callers reuse one Record, so the fields of the previous kind are wiped before this one fills
    // its own.
    record = Record{};
    record.kind = static_cast<RecordKind>(parser.take<std::uint8_t>());
    record.time.monotonic_ns = parser.take<std::int64_t>();
    record.time.wall_ns = parser.take<std::int64_t>();
    switch (record.kind) {
      case RecordKind::frame: {
        const auto encoding = parser.take<std::uint8_t>();
        record.tick_count = parser.take<std::int32_t>();
        const auto bytes =
            parser.take_bytes(static_cast<std::size_t>(header_.layout.buffer_length));
        // Tested ahead of the pass-over below, so even a frame that is not decoded must have a
        // known encoding.
        if (encoding != format::kFrameWhole && encoding != format::kFrameXorPrevious) {
          parser.fail(fmt::format("a frame of encoding {} cannot be decoded", encoding));
        }
        if (!at.decode_frames) break;  // passed over: nothing after it in the chunk needs it
        // Room for the frame only once a frame's bytes are there.
        if (at.frame.size() != bytes.size()) at.frame.assign(bytes.size(), std::byte{0});
        if (encoding == format::kFrameWhole) {
          std::memcpy(at.frame.data(), bytes.data(), bytes.size());
        } else if (encoding == format::kFrameXorPrevious && at.has_frame) {
          // Undoes the XOR in place: a previous byte 0x12 and a stored 0x03 give 0x11, and a
          // stored 0 keeps the old byte. Without an earlier decoded frame in this chunk there is
          // nothing to build on, and the record is refused.
          for (std::size_t i = 0; i < bytes.size(); ++i) at.frame[i] ^= bytes[i];
        } else {
          parser.fail(fmt::format("a frame of encoding {} cannot be decoded here", encoding));
        }
        at.has_frame = true;
        record.buffer = at.frame;
        break;
      }
      case RecordKind::session_info: {
        record.session_info_update = parser.take<std::int32_t>();
        const auto length = parser.take<std::uint32_t>();
        if (length > format::kMaxSessionInfo) {
          parser.fail(fmt::format("a session info of {} bytes (at most {})", length,
                                  format::kMaxSessionInfo));
        }
        record.text = as_text(parser.take_bytes(length));
        break;
      }
      case RecordKind::state: {
        const auto length = parser.take<std::uint32_t>();
        if (length > format::kMaxStateText) {
          parser.fail(
              fmt::format("a state of {} bytes (at most {})", length, format::kMaxStateText));
        }
        record.text = as_text(parser.take_bytes(length));
        break;
      }
      case RecordKind::marker:
        record.marker = static_cast<MarkerKind>(parser.take<std::uint8_t>());
        record.count = parser.take<std::uint64_t>();
        // The cast accepts any byte, so the range is tested afterwards: 1 to 3 pass, 0 and 4 fail.
        if (record.marker < MarkerKind::simulator_disconnected ||
            record.marker > MarkerKind::frames_dropped) {
          parser.fail(fmt::format("unknown marker kind {}", static_cast<int>(record.marker)));
        }
        break;
      default:
        parser.fail(fmt::format("unknown record kind {}", static_cast<int>(record.kind)));
    }
  } catch (const RecordingError&) {
    at.loaded = false;  // stand past the damaged chunk
    ++at.chunk;
    throw;
  }
  at.at = parser.at();
  ++at.records;
}

bool RecordingReader::next(Record& record) {
  Position& at = *at_;
  if (!at.pending.empty()) {
    // Moved into `current` so that the text outlives its queue entry; it stays there until another
    // pending record replaces it.
    at.current = std::move(at.pending.front());
    at.pending.pop_front();
    record = at.current.record;
    // The view stored in the record still points at the text it was parsed from, so it is pointed
    // at the owned copy.
    record.text = at.current.text;
    return true;
  }
  if (at.frame_held) {
    at.frame_held = false;
    record = at.held_frame;
    record.buffer = at.frame;
    return true;
  }
  return read_record(at, record);
}

void RecordingReader::rewind() {
  Position& at = *at_;
  at.pending.clear();
  at.frame_held = false;
  // This is enough to start over, because load_chunk resets the place, the record count and
  // has_frame.
  at.loaded = false;
  at.chunk = 0;
}

std::optional<RecordingReader::Held> RecordingReader::last_session_info_in(std::uint64_t offset) {
  // A binary search, which relies on chunks_ being in order of offset. The reference must hit a
  // chunk's start exactly; an offset inside a chunk throws.
  const auto it =
      std::lower_bound(chunks_.begin(), chunks_.end(), offset,
                       [](const ChunkEntry& e, std::uint64_t o) { return e.offset < o; });
  if (it == chunks_.end() || it->offset != offset) {
    throw RecordingError(offset, "no chunk begins where a chunk's session-info reference points");
  }
  Position scan;
  const auto index = static_cast<std::size_t>(it - chunks_.begin());
  load_chunk(scan, index);
  std::optional<Held> last;
  Record record;
  while (scan.at < scan.raw.size()) {
    parse_record(scan, record);
    // Each find replaces the one before, so the last remains. The text is copied because `scan`
    // and its bytes go away on return.
    if (record.kind == RecordKind::session_info) last = Held{record, std::string(record.text)};
  }
  return last;
}

void RecordingReader::seek(std::int64_t monotonic_ns) {
  rewind();
  Position& at = *at_;
  // Finds the first chunk whose last record is not before the wanted time. With chunks ending at
  // 100, 200 and 300, both 150 and 200 lead to the second, and 301 leads past the end.
  const auto it = std::partition_point(chunks_.begin(), chunks_.end(), [&](const ChunkEntry& e) {
    return e.last.monotonic_ns < monotonic_ns;
  });
  at.chunk = static_cast<std::size_t>(it - chunks_.begin());
  if (it == chunks_.end()) return;
  std::optional<Held> session_info;
  // Starts with the info written before this chunk; one met on the way to the frame replaces it
  // below.
  if (it->session_info_chunk != 0) session_info = last_session_info_in(it->session_info_chunk);
  std::optional<Held> state;
  Record record;
  while (read_record(at, record)) {
    if (record.kind == RecordKind::frame && record.time.monotonic_ns >= monotonic_ns) {
      // The frame is already read, so it is kept for next() to return after the pending records.
      // Its bytes stay in at.frame, as nothing more is read until then.
      at.frame_held = true;
      at.held_frame = record;
      break;
    }
    if (record.kind == RecordKind::session_info)
      session_info = Held{record, std::string(record.text)};
    if (record.kind == RecordKind::state) state = Held{record, std::string(record.text)};
  }
  if (session_info) at.pending.push_back(std::move(*session_info));
  if (state) at.pending.push_back(std::move(*state));
}

std::vector<std::int64_t> RecordingReader::lap_starts(std::int32_t lap) {
  std::vector<std::int64_t> starts;
  const platform::TelemetryVariable* variable = table_->find("Lap");
  if (variable == nullptr || variable->value_type() != platform::TelemetryValueType::integer ||
      variable->end() == 0 ||
      variable->end() > static_cast<std::size_t>(header_.layout.buffer_length)) {
    return starts;
  }
  const auto offset = static_cast<std::size_t>(variable->offset);
  std::optional<std::int32_t> before;  // the lap of the frame before
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    const ChunkEntry& entry = chunks_[i];
    if (entry.frames == 0) continue;
    // Laps only rise within a session: a chunk that begins and ends on
    // others holds no start of this one.
    const bool inside = lap >= std::min(entry.first_lap, entry.last_lap) &&
                        lap <= std::max(entry.first_lap, entry.last_lap);
    // For lap 5, a chunk going from 4 to 6 is scanned, and so is one going from 9 to 2, thanks to
    // min and max; one going from 6 to 8 is skipped.
    if (!inside) {
      // Carries the lap across the skipped chunk, so a start on the very first frame of the next
      // one is still noticed.
      before = entry.last_lap;
      continue;
    }
    Position scan;
    load_chunk(scan, i);
    Record record;
    while (scan.at < scan.raw.size()) {
      parse_record(scan, record);
      if (record.kind != RecordKind::frame) continue;
      const auto value = get_le<std::int32_t>(record.buffer, offset);
      // An empty `before` differs from every lap, so a file that opens on this lap counts its
      // first frame. Laps 2, 3, 3, 4, 3 give two starts for lap 3, at the second and the fifth
      // frame.
      if (value == lap && before != lap) starts.push_back(record.time.monotonic_ns);
      before = value;
    }
  }
  return starts;
}

}  // namespace quorvant::recording
