#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recording_types.h"

namespace quorvant::testing {

// Assembles a recording file from the records a test or a fuzzer lists, with
// right checksums, real zstd frames, chunk headers and an index that match
// them, so a reader goes past the checks to what the records say. Unlike the
// recording writer it writes anything (a state of any size, frames of
// another length, times in any order): for the files a writer never makes.
class RecordingBytes {
 public:
  RecordingBytes(recording::VariableLayout layout, recording::CaptureTime start);

  // A frame as stored: `stored` is the buffer (encoding 0) or its XOR with
  // the frame before (1); other encodings are written as given.
  RecordingBytes& frame(recording::CaptureTime time, std::int32_t tick,
                        std::span<const std::byte> stored, std::uint8_t encoding = 0);
  RecordingBytes& session_info(recording::CaptureTime time, std::int32_t update,
                               std::string_view text);
  RecordingBytes& state(recording::CaptureTime time, std::string_view json);
  RecordingBytes& marker(recording::CaptureTime time, std::uint8_t kind, std::uint64_t count = 0);
  // Compresses the records since the last close into a chunk.
  RecordingBytes& close_chunk();

  // The file: the open chunk closed, then the index and the trailer unless
  // `cut_short`.
  std::string finish(bool cut_short = false);

 private:
  void head(std::uint8_t kind, recording::CaptureTime time);

  recording::VariableLayout layout_;
  int lap_offset_ = -1;  // of an integer "Lap" inside the buffer, or -1
  std::string out_;
  std::string raw_;
  recording::ChunkEntry entry_;
  bool chunk_has_session_info_ = false;
  std::vector<std::byte> frame_;  // the chunk's frame decoded last
  std::vector<recording::ChunkEntry> index_;
  std::uint64_t session_info_chunk_ = 0;
};

// The layout of 4-byte variables in the order named: floats for names ending
// in "Time", ints for the others; `buffer_length` at least their bytes.
recording::VariableLayout variable_layout(const std::vector<std::string>& names,
                                          std::int32_t buffer_length = 0);

}  // namespace quorvant::testing
