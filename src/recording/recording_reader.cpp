/*
 * Opens a recording and builds its list of chunks without decompressing any. The constructor reads
 * the file header first, because its length says where chunks begin and its buffer length bounds
 * their raw size. The chunk list then comes from the index at the file's end, or, when no valid
 * trailer is found, from walking the chunk headers one after another. Damage in the header or in
 * an index the trailer vouches for throws RecordingError, while a damaged tail met during the walk
 * just ends the list.
 */
#include "recording/recording_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "recording/byte_order.h"
#include "recording/crc32c.h"
#include "recording/recording_error.h"
#include "recording/recording_format.h"
#include "recording/recording_reader_position.h"

namespace quorvant::recording {

namespace {

// Reads `size` bytes at `offset`, which the caller has checked lie inside.
std::vector<std::byte> read_bytes(const platform::InputFile& file, std::uint64_t offset,
                                  std::size_t size) {
  std::vector<std::byte> bytes(size);
  if (!file.read_at(offset, bytes)) {
    throw RecordingError(offset, fmt::format("cannot read {} bytes (the file changed?)", size));
  }
  return bytes;
}

void check_times(const ChunkEntry& entry, std::uint64_t offset) {
  // Equal times pass: a chunk with a single record begins and ends at the same moment.
  if (entry.last.monotonic_ns < entry.first.monotonic_ns) {
    throw RecordingError(offset, "the chunk ends before it begins");
  }
}

}  // namespace

// Decodes one chunk header; `bytes` must hold its full 80 bytes, and `offset` is used for error
// messages and the entry. The payload's checksum is handed on in the result, not compared here, as
// the payload has not been read.
ChunkHeader parse_chunk_header(std::span<const std::byte> bytes, std::uint64_t offset,
                               std::uint64_t max_raw) {
  if (get_le<std::uint32_t>(bytes, 0) != format::kChunkMagic) {
    throw RecordingError(offset, "no chunk begins here");
  }
  // The checksum in the last 4 bytes covers the 76 before it, so it is compared before the sizes
  // are used.
  if (crc32c(bytes.first(76)) != get_le<std::uint32_t>(bytes, 76)) {
    throw RecordingError(offset, "the chunk header's checksum does not match");
  }
  ChunkHeader header;
  header.payload_size = get_le<std::uint32_t>(bytes, 4);
  header.raw_size = get_le<std::uint32_t>(bytes, 8);
  // Two limits apply to the raw size: the format's overall one and `max_raw`, which walk_chunks()
  // derives from this file's buffer length.
  if (header.payload_size > format::kMaxChunkPayload || header.raw_size > format::kMaxChunkRaw ||
      header.raw_size > max_raw) {
    throw RecordingError(offset, fmt::format("a chunk of {} bytes ({} decompressed) is larger "
                                             "than a writer makes ({} decompressed at most)",
                                             header.payload_size, header.raw_size, max_raw));
  }
  ChunkEntry& entry = header.entry;
  entry.offset = offset;
  // The entry's size includes the header, so offset plus size is where the next chunk begins: a
  // payload of 1000 bytes gives 1080.
  entry.size = format::kChunkHeaderSize + header.payload_size;
  entry.records = get_le<std::uint32_t>(bytes, 12);
  entry.frames = get_le<std::uint32_t>(bytes, 16);
  entry.first_lap = get_le<std::int32_t>(bytes, 20);
  entry.last_lap = get_le<std::int32_t>(bytes, 24);
  entry.first = {get_le<std::int64_t>(bytes, 32), get_le<std::int64_t>(bytes, 40)};
  entry.last = {get_le<std::int64_t>(bytes, 48), get_le<std::int64_t>(bytes, 56)};
  entry.session_info_chunk = get_le<std::uint64_t>(bytes, 64);
  header.payload_crc = get_le<std::uint32_t>(bytes, 72);
  check_times(entry, offset);
  return header;
}

RecordingReader::RecordingReader(const std::filesystem::path& path)
    : RecordingReader(platform::open_input_file(path)) {}

RecordingReader::RecordingReader(std::unique_ptr<platform::InputFile> file)
    : file_(std::move(file)), at_(std::make_unique<Position>()) {
  // The order matters: the chunk list needs header_length_ and the buffer length that
  // read_header() sets.
  read_header();
  read_chunk_list();
}

RecordingReader::~RecordingReader() = default;
RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader& RecordingReader::operator=(RecordingReader&&) noexcept = default;

// Works in two reads: the fixed 48 bytes give the variable count, which gives the full length, and
// then the whole header is read again to verify its checksum. Fields are therefore range-checked
// before the checksum can confirm them.
void RecordingReader::read_header() {
  const std::uint64_t size = file_->size();
  if (size < format::kFileHeaderFixed) {
    throw RecordingError(0, fmt::format("a file of {} bytes is too short for a recording", size));
  }
  const std::vector<std::byte> fixed = read_bytes(*file_, 0, format::kFileHeaderFixed);
  if (std::memcmp(fixed.data(), format::kFileMagic.data(), format::kFileMagic.size()) != 0) {
    throw RecordingError(0, "not a recording (no QREC magic)");
  }
  header_.format_version = get_le<std::uint32_t>(fixed, 8);
  if (header_.format_version != format::kFormatVersion) {
    throw RecordingError(8, fmt::format("format version {} is not supported (this reader reads {})",
                                        header_.format_version, format::kFormatVersion));
  }
  VariableLayout& layout = header_.layout;
  layout.version = get_le<std::int32_t>(fixed, 16);
  layout.tick_rate = get_le<std::int32_t>(fixed, 20);
  layout.buffer_length = get_le<std::int32_t>(fixed, 24);
  layout.variable_count = get_le<std::int32_t>(fixed, 28);
  // This bound also caps the second read: 8192 variables make a header of at most 48 + 8192 * 144
  // + 4 = 1179700 bytes.
  if (layout.variable_count < 0 || layout.variable_count > format::kMaxVariables) {
    throw RecordingError(28, fmt::format("{} variables is out of range (0 to {})",
                                         layout.variable_count, format::kMaxVariables));
  }
  if (layout.buffer_length <= 0 || layout.buffer_length > format::kMaxBufferLength) {
    throw RecordingError(24, fmt::format("a buffer length of {} is out of range (1 to {})",
                                         layout.buffer_length, format::kMaxBufferLength));
  }
  header_.start = {get_le<std::int64_t>(fixed, 32), get_le<std::int64_t>(fixed, 40)};
  const std::uint64_t headers_size =
      static_cast<std::uint64_t>(layout.variable_count) * format::kVariableHeaderSize;
  // The last 4 bytes are the checksum; two variables give 48 + 288 + 4 = 340. The length stored in
  // the file must agree with this.
  header_length_ = format::kFileHeaderFixed + headers_size + 4;
  if (get_le<std::uint32_t>(fixed, 12) != header_length_) {
    throw RecordingError(12, fmt::format("the header length {} does not match {} variables",
                                         get_le<std::uint32_t>(fixed, 12), layout.variable_count));
  }
  // read_bytes() expects a range inside the file, so a truncated header is caught here and
  // reported at the file's end.
  if (header_length_ > size) {
    throw RecordingError(size,
                         fmt::format("the file ends inside its {}-byte header", header_length_));
  }
  std::vector<std::byte> whole = read_bytes(*file_, 0, header_length_);
  const std::size_t crc_at = header_length_ - 4;
  if (crc32c(std::span(whole).first(crc_at)) != get_le<std::uint32_t>(whole, crc_at)) {
    throw RecordingError(crc_at, "the file header's checksum does not match");
  }
  // Copies what lies between the fixed part and the checksum, that is exactly variable_count * 144
  // bytes.
  layout.variable_headers.assign(whole.begin() + format::kFileHeaderFixed,
                                 whole.begin() + static_cast<std::ptrdiff_t>(crc_at));
  table_ = std::make_shared<const platform::TelemetryVariableTable>(
      platform::TelemetryVariableTable::parse(layout.variable_headers, layout.variable_count));
}

void RecordingReader::read_chunk_list() {
  // A false return comes before a single entry was added, so the walk starts from an empty list.
  // An index that throws is not replaced by a walk.
  if (read_index()) return;
  index_missing_ = true;
  walk_chunks();
}

// Returns false if the file has no valid trailer, as when writing was interrupted. Once the
// trailer's magic and checksum match, the file claims to be complete, and a fault found after that
// throws instead.
bool RecordingReader::read_index() {
  const std::uint64_t size = file_->size();
  // The smallest index takes 12 bytes: magic, count and checksum, with no entries. The test also
  // keeps the subtraction below from wrapping.
  if (size < header_length_ + format::kTrailerSize + 12) return false;
  const std::uint64_t trailer_at = size - format::kTrailerSize;
  const std::vector<std::byte> trailer = read_bytes(*file_, trailer_at, format::kTrailerSize);
  if (get_le<std::uint32_t>(trailer, 8) != format::kTrailerMagic ||
      crc32c(std::span(trailer).first(12)) != get_le<std::uint32_t>(trailer, 12)) {
    return false;  // cut short before its index: walk the chunks
  }
  const auto index_at = get_le<std::uint64_t>(trailer, 0);
  // Leaves at least those 12 bytes between index and trailer, so `room` below cannot wrap.
  if (index_at < header_length_ || index_at > trailer_at - 12) {
    throw RecordingError(trailer_at,
                         fmt::format("the index offset {} lies outside the file", index_at));
  }
  const std::vector<std::byte> head = read_bytes(*file_, index_at, 8);
  if (get_le<std::uint32_t>(head, 0) != format::kIndexMagic) {
    throw RecordingError(index_at, "no index begins where the trailer points");
  }
  const auto count = get_le<std::uint32_t>(head, 4);
  const std::uint64_t room = trailer_at - index_at - 12;
  // The entries must fill the space exactly: three chunks need 3 * 72 = 216 bytes, in an index of
  // 228. The product is taken in 64 bits so that a large count cannot wrap into a match.
  if (room != std::uint64_t{count} * format::kIndexEntrySize) {
    throw RecordingError(
        index_at + 4, fmt::format("an index of {} chunks does not fit its {} bytes", count, room));
  }
  const std::vector<std::byte> index = read_bytes(*file_, index_at, room + 12);
  // Covers magic, count and entries: for three chunks the first 224 bytes, with the checksum in
  // the last 4.
  if (crc32c(std::span(index).first(room + 8)) != get_le<std::uint32_t>(index, room + 8)) {
    throw RecordingError(index_at, "the index's checksum does not match");
  }
  // The end of the previous chunk, or of the file header at first. An entry that starts before it
  // would overlap and is refused; a gap between chunks is accepted.
  std::uint64_t next_free = header_length_;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 8 + std::size_t{i} * format::kIndexEntrySize;
    const std::uint64_t entry_at = index_at + at;
    ChunkEntry entry;
    entry.offset = get_le<std::uint64_t>(index, at);
    entry.size = get_le<std::uint64_t>(index, at + 8);
    entry.first = {get_le<std::int64_t>(index, at + 16), get_le<std::int64_t>(index, at + 24)};
    entry.last = {get_le<std::int64_t>(index, at + 32), get_le<std::int64_t>(index, at + 40)};
    entry.records = get_le<std::uint32_t>(index, at + 48);
    entry.frames = get_le<std::uint32_t>(index, at + 52);
    entry.first_lap = get_le<std::int32_t>(index, at + 56);
    entry.last_lap = get_le<std::int32_t>(index, at + 60);
    entry.session_info_chunk = get_le<std::uint64_t>(index, at + 64);
    if (entry.offset < next_free || entry.size < format::kChunkHeaderSize ||
        entry.size > index_at - entry.offset) {
      throw RecordingError(entry_at,
                           fmt::format("index entry {} places its chunk at {} ({} bytes), "
                                       "outside the room for chunks",
                                       i, entry.offset, entry.size));
    }
    check_times(entry, entry_at);
    // Equal times are allowed, since a chunk closed for its size can be followed by a record of
    // the same moment.
    if (!chunks_.empty() && entry.first.monotonic_ns < chunks_.back().last.monotonic_ns) {
      throw RecordingError(entry_at, fmt::format("index entry {} goes back in time", i));
    }
    next_free = entry.offset + entry.size;
    chunks_.push_back(entry);
  }
  return true;
}

// Rebuilds the list by reading the 80-byte headers and stepping over the payloads. It stops at the
// first header that is invalid, runs past the file's end or goes back in time, and keeps the
// chunks found before it.
void RecordingReader::walk_chunks() {
  const std::uint64_t size = file_->size();
  std::uint64_t offset = header_length_;
  // `offset` cannot pass `size`: read_header() checked the start, and a chunk longer than the rest
  // ends the loop before it is added.
  while (size - offset >= format::kChunkHeaderSize) {
    // Stays outside the try block, so a failed read is reported and not mistaken for the end of
    // the recording.
    const std::vector<std::byte> bytes = read_bytes(*file_, offset, format::kChunkHeaderSize);
    ChunkHeader header;
    try {
      header = parse_chunk_header(bytes, offset, max_chunk_raw());
    } catch (const RecordingError&) {
      break;  // what a kill or a power loss left behind the last whole chunk
    }
    if (header.entry.size > size - offset) break;  // the last chunk, cut short
    if (!chunks_.empty() && header.entry.first.monotonic_ns < chunks_.back().last.monotonic_ns) {
      break;
    }
    chunks_.push_back(header.entry);
    offset += header.entry.size;
  }
  // In a file of 1900 bytes with a 340-byte header and one chunk of 1080, 480 bytes remain. If the
  // next header asks for 1080, the walk stops and counts those 480 as unread.
  unread_bytes_ = size - offset;
}

std::uint64_t RecordingReader::max_chunk_raw() const {
  // Up to a buffer of about 16 MiB, session info is the largest single record, and the bound is 32
  // MiB plus 46 bytes of record fields.
  return format::max_chunk_raw(header_.layout.buffer_length);
}

CaptureTime RecordingReader::first_time() const {
  // Without chunks both times fall back to the header's start, so the recording has a length of
  // zero.
  return chunks_.empty() ? header_.start : chunks_.front().first;
}

CaptureTime RecordingReader::last_time() const {
  return chunks_.empty() ? header_.start : chunks_.back().last;
}

}  // namespace quorvant::recording
