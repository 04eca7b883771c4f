#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "recording/recording_reader.h"
#include "recording/zstd_codec.h"

namespace quorvant::recording {

// A record the reader keeps for a later next(): its text is owned.
struct RecordingReader::Held {
  Record record;
  std::string text;
};

// Where a walk through the chunks stands: the decompressed records of one
// chunk, the read position in them and the frame decoded last.
struct RecordingReader::Position {
  std::size_t chunk = 0;         // index into chunks_ of the loaded chunk
  bool loaded = false;           // `raw` holds chunk `chunk`
  std::string raw;               // its records
  std::size_t at = 0;            // the next record's place in `raw`
  std::uint32_t records = 0;     // read from it so far
  bool has_frame = false;        // a frame of this chunk was decoded
  bool decode_frames = true;     // false: its frames are passed over, their buffers empty
  std::vector<std::byte> frame;  // the frame decoded last
  // Records to give out before reading on (after a seek), then the frame in
  // `frame` when `frame_held`.
  std::deque<Held> pending;
  Held current;
  bool frame_held = false;
  Record held_frame;
  ZstdDecompressor decompressor;
};

// Reads the chunk header of 80 bytes in `bytes` (found at file offset
// `offset`); throws RecordingError when it is not one. `payload_crc` and
// `raw_size` give what the header says of the payload.
struct ChunkHeader {
  ChunkEntry entry;
  std::uint32_t payload_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t payload_crc = 0;
};
// `max_raw` is the largest raw size a chunk of the file may declare.
ChunkHeader parse_chunk_header(std::span<const std::byte> bytes, std::uint64_t offset,
                               std::uint64_t max_raw);

}  // namespace quorvant::recording
