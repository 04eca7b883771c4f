#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"
#include "recording/recording_types.h"

namespace quorvant::recording {

class ZstdCompressor;

// How a writer cuts its chunks.
struct ChunkLimits {
  // A chunk is closed once its records span this long (monotonic time)...
  std::int64_t span_ns = 1'000'000'000;
  // ...or its records hold this many bytes before compression.
  std::size_t max_raw_bytes = std::size_t{16} << 20;
};

// Writes one recording file, start to end (see docs/recording.md): the
// header with the variable layout, then chunks of about a second, each
// compressed whole and written as soon as it closes, so a file cut short by
// a kill or a power loss is readable to its last whole chunk; finish() adds
// the chunk index and the trailer. Records must come in capture order.
// Single-threaded. Every write may throw std::runtime_error (from the file,
// or from the compressor). A write that fails changes nothing: on a full disk
// (platform::DiskFullError) the same call may be made again once there is
// room; after other failures the file is readable to its last chunk.
class RecordingFileWriter {
 public:
  // Writes the header to `file` at once. `layout.variable_headers` must hold
  // variable_count * 144 bytes.
  RecordingFileWriter(std::unique_ptr<platform::OutputFile> file, const VariableLayout& layout,
                      CaptureTime start, ChunkLimits limits = {});
  // Finishes the file when finish() was not called (errors are swallowed).
  ~RecordingFileWriter();

  RecordingFileWriter(const RecordingFileWriter&) = delete;
  RecordingFileWriter& operator=(const RecordingFileWriter&) = delete;

  // A variable buffer of exactly layout.buffer_length bytes, as read, with its
  // tick count. Throws std::invalid_argument for another size.
  void write_frame(CaptureTime time, std::int32_t tick_count, std::span<const std::byte> buffer);
  // A new session-info text, with the sessionInfoUpdate it came with.
  void write_session_info(CaptureTime time, std::int32_t update, std::string_view text);
  // The daemon's state members as a JSON object text. Each chunk starts with
  // the last state written before it, repeated, so a reader that seeks has it.
  void write_state(CaptureTime time, std::string_view json);
  void write_marker(CaptureTime time, MarkerKind kind, std::uint64_t count = 0);

  // Writes the open chunk now, shorter than its span (nothing came for a
  // while); the next record begins a new one.
  void close_open_chunk();
  // True while a chunk holds records not yet written.
  bool chunk_open() const { return chunk_ != nullptr; }

  // Writes the open chunk, the chunk index and the trailer; syncs and closes
  // the file. Nothing may be written afterwards. May be called again after
  // it failed.
  void finish();

  // Bytes handed to the file so far (header and closed chunks).
  std::uint64_t bytes_written() const { return bytes_written_; }
  // Chunks in the file so far.
  std::size_t chunks_written() const { return index_.size(); }
  // True when the file was removed (or its folder) while it is written.
  bool unlinked() const { return file_ && file_->unlinked(); }
  // The first record's time, and the last one's (the header's start before any).
  CaptureTime first_time() const { return first_time_; }
  CaptureTime last_time() const { return last_time_; }
  const VariableLayout& layout() const { return layout_; }

 private:
  class Chunk;

  // Closes the open chunk first when `time` lies past its span or its size.
  void before_record(CaptureTime time, std::size_t size);
  void close_chunk();
  void write_index();
  void put(std::span<const std::byte> bytes);

  std::unique_ptr<platform::OutputFile> file_;
  VariableLayout layout_;
  ChunkLimits limits_;
  int lap_variable_offset_ = -1;  // of an integer "Lap" in the buffer, or -1
  std::unique_ptr<ZstdCompressor> compressor_;
  std::unique_ptr<Chunk> chunk_;
  std::unique_ptr<Chunk> spare_;  // the last one closed, its buffers kept
  std::vector<ChunkEntry> index_;
  std::string last_state_;
  std::uint64_t session_info_chunk_ = 0;  // offset of the chunk with the last session info
  std::uint64_t bytes_written_ = 0;
  CaptureTime first_time_;
  CaptureTime last_time_;
  bool any_record_ = false;
  bool index_written_ = false;
  bool finished_ = false;
};

}  // namespace quorvant::recording
