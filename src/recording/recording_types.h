#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/telemetry_variable_table.h"

namespace quorvant::recording {

// When a record was captured: a monotonic clock for pace and order, the wall
// clock (UTC) beside it for people. Both in nanoseconds; the monotonic one
// has an arbitrary origin and is only compared within one file.
struct CaptureTime {
  std::int64_t monotonic_ns = 0;
  std::int64_t wall_ns = 0;  // since 1970-01-01T00:00:00Z
  bool operator==(const CaptureTime&) const = default;
};

// The simulator's variable table as its memory held it when a file began,
// with the header fields a writer of that memory needs to lay it out again.
struct VariableLayout {
  std::int32_t version = 0;         // the memory header's "ver"
  std::int32_t tick_rate = 0;       // "tickRate"
  std::int32_t buffer_length = 0;   // "bufLen": every frame of the file has this many bytes
  std::int32_t variable_count = 0;  // "numVars"
  // numVars variable headers of 144 bytes each, exactly as in the memory.
  std::vector<std::byte> variable_headers;

  bool operator==(const VariableLayout&) const = default;
};

// What a file's header holds.
struct FileHeader {
  std::uint32_t format_version = 0;
  VariableLayout layout;
  CaptureTime start;  // when the writer opened the file
};

enum class RecordKind : std::uint8_t {
  frame = 1,         // a variable buffer with its tick count
  session_info = 2,  // a new session-info text (once per sessionInfoUpdate)
  state = 3,         // the daemon's state members as JSON text
  marker = 4,        // an event of the recording itself
};

enum class MarkerKind : std::uint8_t {
  simulator_disconnected = 1,
  simulator_reconnected = 2,
  frames_dropped = 3,  // `count` frames were not recorded before this point
};

// One record as the reader returns it. Spans and views point into the
// reader and stay valid until its next call that moves or seeks.
struct Record {
  RecordKind kind = RecordKind::frame;
  CaptureTime time;

  // frame: the simulator's tick count and the buffer exactly as read
  // (FileHeader::layout.buffer_length bytes).
  std::int32_t tick_count = 0;
  std::span<const std::byte> buffer;

  // session_info: the memory header's sessionInfoUpdate, and the text as the
  // memory held it (Windows-1252, up to the first NUL).
  std::int32_t session_info_update = 0;
  // session_info: the session-info text; state: the JSON object text.
  std::string_view text;

  // marker
  MarkerKind marker = MarkerKind::frames_dropped;
  std::uint64_t count = 0;  // frames_dropped: how many; else 0
};

// One entry of the chunk index (also read from each chunk's own header when
// a file has lost its index).
struct ChunkEntry {
  std::uint64_t offset = 0;  // of the chunk's header in the file
  std::uint64_t size = 0;    // header + payload, in bytes
  CaptureTime first;         // of its first record
  CaptureTime last;          // of its last record
  std::uint32_t records = 0;
  std::uint32_t frames = 0;
  // The player's "Lap" at the chunk's first and last frame; -1 when the
  // table has no such integer variable or the chunk has no frame.
  std::int32_t first_lap = -1;
  std::int32_t last_lap = -1;
  // Offset of the chunk that holds the last session-info record written
  // before this chunk began; 0 when none was.
  std::uint64_t session_info_chunk = 0;
  bool operator==(const ChunkEntry&) const = default;
};

}  // namespace quorvant::recording
