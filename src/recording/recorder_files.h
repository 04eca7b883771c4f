#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/logging.h"
#include "platform/clock.h"
#include "platform/output_file.h"
#include "recording/recorder.h"
#include "recording/recording_file_writer.h"

namespace quorvant::recording {

// The recorder thread's side: the open file, when to roll it, what was last
// written of the session info and the state, the keep limit, and the disk's
// health (a file or folder removed, a full disk, low free space). Every log
// line is written once per event: a failure that lasts is told when it
// begins and when recording resumes, never in between.
class Recorder::Files {
 public:
  Files(std::unique_ptr<platform::FileFolder> folder, platform::Clock& clock, core::Logger& log,
        const RecorderOptions& options, RecorderCounts& counts);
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
  // Creates `name` and writes its header; false when the name is taken.
  bool begin_file(const std::string& name, const FrameCapture& frame);
  void write_records(const FrameCapture& frame, std::uint64_t dropped);
  // Runs `step` (a write); on a full disk makes room and runs it once more.
  template <class Step>
  void with_room(Step step);
  bool make_room();
  void check_disk(std::int64_t now_ns);
  bool low_on_space();
  void keep_limit();
  bool remove(const platform::FolderFile& file, const std::string& why);
  void forget(const std::string& name);
  // Lets go of the open file, whose finish() was tried.
  void drop_writer();
  void failed(const std::exception& error);
  void pause();
  void count_bytes();

  std::unique_ptr<platform::FileFolder> folder_;
  platform::Clock& clock_;
  core::Logger& log_;
  RecorderOptions options_;
  std::uint64_t keep_bytes_;
  RecorderCounts& counts_;
  std::unique_ptr<RecordingFileWriter> writer_;
  std::string name_;
  std::vector<std::string> begun_;  // this run's files, in the order begun
  std::shared_ptr<const platform::TelemetryLayoutBytes> layout_;
  std::shared_ptr<const platform::SessionInfoBytes> session_info_;
  std::shared_ptr<const std::string> state_;
  std::uint64_t bytes_counted_ = 0;  // of the open file, in counts_.bytes_written
  std::int64_t keep_checked_ns_ = 0;
  std::int64_t disk_checked_ns_ = 0;
  bool disk_checked_ = false;
  std::optional<std::int64_t> paused_until_ns_;  // after a failure
  bool tell_resume_ = false;  // a failure or a pause was told; its end is not yet
  bool low_space_ = false;    // paused until the disk has room again
};

}  // namespace quorvant::recording
