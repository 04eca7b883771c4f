#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/logging.h"
#include "platform/clock.h"
#include "platform/output_file.h"
#include "recording/recorder.h"
#include "recording/recording_file_writer.h"

namespace quorvant::recording {

// The recorder thread's side: the open file, when to roll it, what was last
// written of the session info and the state, the keep limit. A failure of
// the disk closes the file and pauses recording for a minute.
class Recorder::Files {
 public:
  Files(std::unique_ptr<platform::FileFolder> folder, platform::Clock& clock, core::Logger& log,
        const RecorderOptions& options);
  ~Files();

  // Writes `frame`, after a frames_dropped marker when `dropped` is above 0.
  // Returns false when the frame could not be written (it counts as dropped).
  bool write(const FrameCapture& frame, std::uint64_t dropped);
  void write(CaptureTime time, MarkerKind kind);
  // Finishes the open file.
  void close();
  // True while a chunk waits in memory for more records.
  bool chunk_open() const { return writer_ && writer_->chunk_open(); }
  // Writes the open chunk when its last record is a second older than
  // monotonic time `now_ns` (the loop has gone quiet).
  void close_quiet_chunk(std::int64_t now_ns);

 private:
  bool must_roll(const FrameCapture& frame) const;
  bool open(const FrameCapture& frame);
  void keep_limit();
  void failed(const std::exception& error);

  std::unique_ptr<platform::FileFolder> folder_;
  platform::Clock& clock_;
  core::Logger& log_;
  RecorderOptions options_;
  std::unique_ptr<RecordingFileWriter> writer_;
  std::string name_;
  std::shared_ptr<const platform::TelemetryLayoutBytes> layout_;
  std::shared_ptr<const platform::SessionInfoBytes> session_info_;
  std::shared_ptr<const std::string> state_;
  std::int64_t keep_checked_ns_ = 0;
  double paused_until_ = 0;
};

}  // namespace quorvant::recording
