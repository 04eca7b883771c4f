#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "recording/recording_reader.h"
#include "recording/recording_types.h"

namespace quorvant::replay {

// One recording file as the player reads it: the reader of the format behind
// it (a script in tests). See recording::RecordingReader for each call.
class RecordingFile {
 public:
  virtual ~RecordingFile() = default;

  virtual const recording::VariableLayout& layout() const = 0;
  virtual recording::CaptureTime first_time() const = 0;
  virtual recording::CaptureTime last_time() const = 0;
  virtual bool next(recording::Record& record) = 0;
  // Then: the session info in force, the state in force, the first frame at
  // or after the time and everything after it.
  virtual void seek(std::int64_t monotonic_ns) = 0;
  virtual void rewind() = 0;
  virtual std::vector<std::int64_t> lap_starts(std::int32_t lap) = 0;
};

// The file at `path` through the format's reader. Throws
// recording::RecordingError, or std::runtime_error when it cannot be opened.
std::unique_ptr<RecordingFile> open_recording_file(const std::filesystem::path& path);
std::unique_ptr<RecordingFile> open_recording_file(std::unique_ptr<platform::InputFile> file);

}  // namespace quorvant::replay
