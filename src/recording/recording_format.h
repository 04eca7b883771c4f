#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The byte layout of a recording file (docs/recording.md is the full
// description). Every integer is little-endian; offsets are bytes from the
// start of the structure they belong to.
namespace quorvant::recording::format {

inline constexpr std::uint32_t kFormatVersion = 1;

// The file header: magic, version, its own length, the layout fields, the
// start time, the variable headers, and a CRC-32C of everything before it.
inline constexpr std::array<unsigned char, 8> kFileMagic = {'Q',  'R',  'E',  'C',
                                                            '\r', '\n', 0x1a, '\n'};
inline constexpr std::size_t kFileHeaderFixed = 48;  // up to the variable headers
inline constexpr std::size_t kVariableHeaderSize = 144;

// A chunk: an 80-byte header, then `payload_size` bytes of one zstd frame
// that holds `raw_size` bytes of records.
inline constexpr std::uint32_t kChunkMagic = 0x4b484351;  // "QCHK"
inline constexpr std::size_t kChunkHeaderSize = 80;

// The index after the last chunk: magic, count, entries, CRC-32C.
inline constexpr std::uint32_t kIndexMagic = 0x58444951;  // "QIDX"
inline constexpr std::size_t kIndexEntrySize = 72;

// The trailer, the file's last 16 bytes: the index's offset, magic, CRC-32C
// of the 12 bytes before it.
inline constexpr std::uint32_t kTrailerMagic = 0x444e4551;  // "QEND"
inline constexpr std::size_t kTrailerSize = 16;

// Every record starts with its kind and capture time (17 bytes).
inline constexpr std::size_t kRecordHead = 17;
// A frame's buffer is whole, or XOR-ed with the chunk's frame before it.
inline constexpr std::uint8_t kFrameWhole = 0;
inline constexpr std::uint8_t kFrameXorPrevious = 1;

// Bounds a reader holds files to before it allocates anything.
inline constexpr std::int32_t kMaxVariables = 8192;
inline constexpr std::int32_t kMaxBufferLength = 64 << 20;
inline constexpr std::uint32_t kMaxChunkRaw = 160u << 20;
inline constexpr std::uint32_t kMaxChunkPayload = 160u << 20;
inline constexpr std::uint32_t kMaxSessionInfo = 16u << 20;
inline constexpr std::uint32_t kMaxStateText = 16u << 20;
// A writer closes a chunk once its records would pass this many bytes.
inline constexpr std::uint64_t kChunkFill = 16u << 20;

// The most bytes of records a writer puts in one chunk of a file whose frames
// hold `buffer_length` bytes: a chunk may open with the state in force
// repeated (a state record at its largest) and one record of any kind after
// it, past the fill; every other chunk stops at the fill. A reader holds each
// chunk's raw size to this before it decompresses anything.
constexpr std::uint64_t max_chunk_raw(std::int32_t buffer_length) {
  const std::uint64_t state = kRecordHead + 4 + kMaxStateText;
  const std::uint64_t session_info = kRecordHead + 8 + kMaxSessionInfo;
  const std::uint64_t frame = kRecordHead + 5 + static_cast<std::uint64_t>(buffer_length);
  const std::uint64_t largest = frame > session_info ? frame : session_info;
  return state + largest > kChunkFill ? state + largest : kChunkFill;
}

}  // namespace quorvant::recording::format
