/*
 * Serialises the recording's structures field by field, little-endian and without padding, so the
 * order of the put_le calls is the file format itself. Each checksum is computed over the bytes
 * already in its string and then appended, so a field added after it would not be covered.
 */
#include "recording/format_bytes.h"

#include "recording/byte_order.h"
#include "recording/crc32c.h"
#include "recording/recording_format.h"

namespace quorvant::recording {

namespace {

// 72 bytes per chunk. The order differs from the chunk header's, so the two must be changed
// separately.
void put_index_entry(std::string& out, const ChunkEntry& entry) {
  put_le<std::uint64_t>(out, entry.offset);
  put_le<std::uint64_t>(out, entry.size);
  put_le<std::int64_t>(out, entry.first.monotonic_ns);
  put_le<std::int64_t>(out, entry.first.wall_ns);
  put_le<std::int64_t>(out, entry.last.monotonic_ns);
  put_le<std::int64_t>(out, entry.last.wall_ns);
  put_le<std::uint32_t>(out, entry.records);
  put_le<std::uint32_t>(out, entry.frames);
  put_le<std::int32_t>(out, entry.first_lap);
  put_le<std::int32_t>(out, entry.last_lap);
  put_le<std::uint64_t>(out, entry.session_info_chunk);
}

}  // namespace

std::string file_header_bytes(const VariableLayout& layout, CaptureTime start) {
  std::string out(format::kFileMagic.begin(), format::kFileMagic.end());
  put_le<std::uint32_t>(out, format::kFormatVersion);
  // The header's full size is written ahead of its variable part, so it is worked out here; the 4
  // is the closing CRC.
  put_le<std::uint32_t>(out, static_cast<std::uint32_t>(format::kFileHeaderFixed +
                                                        layout.variable_headers.size() + 4));
  put_le<std::int32_t>(out, layout.version);
  put_le<std::int32_t>(out, layout.tick_rate);
  put_le<std::int32_t>(out, layout.buffer_length);
  put_le<std::int32_t>(out, layout.variable_count);
  put_le<std::int64_t>(out, start.monotonic_ns);
  put_le<std::int64_t>(out, start.wall_ns);
  out.append(reinterpret_cast<const char*>(layout.variable_headers.data()),
             layout.variable_headers.size());
  put_le<std::uint32_t>(out, crc32c(as_bytes(out)));
  return out;
}

// Appends 17 bytes: one for the kind and eight for each clock.
void put_record_head(std::string& out, RecordKind kind, CaptureTime time) {
  out += static_cast<char>(kind);
  put_le<std::int64_t>(out, time.monotonic_ns);
  put_le<std::int64_t>(out, time.wall_ns);
}

// Both sizes are stored in 32 bits, so the caller must keep them below 4 GiB.
std::string chunk_header_bytes(const ChunkEntry& entry, const std::string& payload,
                               std::size_t raw_size) {
  std::string header;
  header.reserve(format::kChunkHeaderSize);
  put_le<std::uint32_t>(header, format::kChunkMagic);
  put_le<std::uint32_t>(header, static_cast<std::uint32_t>(payload.size()));
  put_le<std::uint32_t>(header, static_cast<std::uint32_t>(raw_size));
  put_le<std::uint32_t>(header, entry.records);
  put_le<std::uint32_t>(header, entry.frames);
  put_le<std::int32_t>(header, entry.first_lap);
  put_le<std::int32_t>(header, entry.last_lap);
  // Fills bytes 28 to 31, so the 64-bit times start at offset 32, a multiple of eight.
  put_le<std::uint32_t>(header, 0);
  put_le<std::int64_t>(header, entry.first.monotonic_ns);
  put_le<std::int64_t>(header, entry.first.wall_ns);
  put_le<std::int64_t>(header, entry.last.monotonic_ns);
  put_le<std::int64_t>(header, entry.last.wall_ns);
  put_le<std::uint64_t>(header, entry.session_info_chunk);
  // The payload's checksum goes in first, so the header's own, over the 76 bytes before it, covers
  // it as well.
  put_le<std::uint32_t>(header, crc32c(as_bytes(payload)));
  put_le<std::uint32_t>(header, crc32c(as_bytes(header)));
  return header;
}

// `index_at` must be the offset at which the returned bytes are written, as the trailer records
// it. Two chunks give 8 + 2 * 72 + 4 = 156 bytes of index and 16 of trailer.
std::string index_and_trailer_bytes(const std::vector<ChunkEntry>& chunks, std::uint64_t index_at) {
  std::string index;
  put_le<std::uint32_t>(index, format::kIndexMagic);
  put_le<std::uint32_t>(index, static_cast<std::uint32_t>(chunks.size()));
  for (const ChunkEntry& entry : chunks) put_index_entry(index, entry);
  put_le<std::uint32_t>(index, crc32c(as_bytes(index)));
  // Built in a string of its own so that its checksum covers just its 12 bytes, not the index. Its
  // fixed size lets it be found from the end of the file.
  std::string trailer;
  put_le<std::uint64_t>(trailer, index_at);
  put_le<std::uint32_t>(trailer, format::kTrailerMagic);
  put_le<std::uint32_t>(trailer, crc32c(as_bytes(trailer)));
  index += trailer;
  return index;
}

}  // namespace quorvant::recording
