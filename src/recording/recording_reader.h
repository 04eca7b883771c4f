#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "recording/recording_types.h"

namespace quorvant::recording {

// Reads a recording file (outside input: someone sends us one). Every size,
// count and offset is checked against the file and the format's limits
// before it is used; a fault throws RecordingError naming its offset, and a
// reader that threw stays usable for the chunks it already knows.
//
// The chunk list comes from the index at the end of the file; when there is
// none (the file was cut short) the chunks are found by walking their
// headers from the start, up to the last whole one.
class RecordingReader {
 public:
  // Opens and checks the header and the index (or walks the chunks).
  // Throws RecordingError, or std::runtime_error when the file cannot be
  // opened.
  explicit RecordingReader(const std::filesystem::path& path);
  explicit RecordingReader(std::unique_ptr<platform::InputFile> file);
  ~RecordingReader();

  RecordingReader(RecordingReader&&) noexcept;
  RecordingReader& operator=(RecordingReader&&) noexcept;

  const FileHeader& header() const { return header_; }
  // The variable table parsed from the header's variable headers.
  const platform::TelemetryVariableTable& table() const { return *table_; }

  // The chunks in file order (their times rise).
  const std::vector<ChunkEntry>& chunks() const { return chunks_; }
  // True when the file had no readable index and its chunks were walked.
  bool index_missing() const { return index_missing_; }
  // Without an index: the bytes after the last whole chunk, which were not
  // read (a chunk cut short, an index cut short, or damage). 0 with an index.
  std::uint64_t unread_bytes() const { return unread_bytes_; }

  // The time of the first and the last record (the header's start time for
  // a file without chunks).
  CaptureTime first_time() const;
  CaptureTime last_time() const;

  // The next record in file order; false at the end. Throws RecordingError
  // for a damaged chunk (the reader then stands past it).
  bool next(Record& record);

  // From now on next() decodes the frames of chunk `index` only when
  // `wanted(index)` says so, as it begins the chunk; the others come with an
  // empty buffer (a walk that needs few frames skips the cost of the rest).
  // Empty: every frame (the default).
  void decode_frames_where(std::function<bool(std::size_t index)> wanted) {
    frames_wanted_ = std::move(wanted);
  }

  // Moves to monotonic time `monotonic_ns`: next() then returns the session
  // info in force there (if any), the state in force (if any), and then the
  // first frame captured at or after that time and everything after it.
  // Reads at most a couple of chunks. A time before the first record starts
  // at the beginning; one after the last leaves nothing to read.
  void seek(std::int64_t monotonic_ns);
  // Back to the first record.
  void rewind();

  // The monotonic times of the frames where the player's lap `lap` begins
  // (its "Lap" is `lap` and the frame before's was not), in order, from the
  // index's lap ranges and the frames of the chunks they name; empty when no
  // frame has it or the table has no integer "Lap".
  std::vector<std::int64_t> lap_starts(std::int32_t lap);

 private:
  struct Position;
  struct Held;

  void read_header();
  void read_chunk_list();
  bool read_index();
  void walk_chunks();
  // The largest raw size a chunk of this file may declare.
  std::uint64_t max_chunk_raw() const;
  // Loads chunk `index` into `at` (decompressed, checked), ready to read.
  void load_chunk(Position& at, std::size_t index);
  // The next record of `at`'s chunks; false past the last chunk.
  bool read_record(Position& at, Record& record);
  // The record at `at`'s place in its loaded chunk, which holds one more.
  void parse_record(Position& at, Record& record);
  // The last session-info record of the chunk at file offset `offset`.
  std::optional<Held> last_session_info_in(std::uint64_t offset);

  std::unique_ptr<platform::InputFile> file_;
  std::uint64_t header_length_ = 0;
  FileHeader header_;
  std::shared_ptr<const platform::TelemetryVariableTable> table_;
  std::vector<ChunkEntry> chunks_;
  bool index_missing_ = false;
  std::uint64_t unread_bytes_ = 0;
  std::unique_ptr<Position> at_;
  std::function<bool(std::size_t)> frames_wanted_;
};

}  // namespace quorvant::recording
