#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "core/logging.h"
#include "platform/clock.h"
#include "platform/output_file.h"
#include "platform/telemetry_capture.h"
#include "recording/recording_types.h"

namespace quorvant::recording {

// One snapshot of the loop as the recorder takes it: nothing is copied,
// everything is shared and immutable.
struct FrameCapture {
  CaptureTime time;
  platform::TelemetryCapture capture;
  // The daemon's state members as a JSON object text.
  std::shared_ptr<const std::string> state;
};

struct RecorderOptions {
  // The folder is kept below this many bytes by removing the oldest files.
  std::uint64_t keep_bytes = std::uint64_t{2048} << 20;
  // Frames that may wait for the writer (about three seconds at 20 a second).
  std::size_t queue_frames = 64;
  // A file is closed and a new one begun after this long (monotonic time).
  std::int64_t roll_ns = std::int64_t{3600} * 1'000'000'000;
  // Seconds between two warnings about dropped frames.
  double drop_warning_every = 60;
};

// The daemon's flight recorder: the loop hands over frames and markers, a
// thread of its own writes them (RecordingFileWriter) into `folder` as
// files named YYYYMMDD-HHMMSS.qrec by the UTC time of their first record
// (with "-2", "-3", ... when the name is taken), rolled every roll_ns and at
// every change of the variable layout. The thread takes frames in batches
// of a few tenths of a second; after a second without frames what it holds
// is on the disk. Handing over never waits: when the
// queue is full the frame is dropped and counted; a minute after a drop one
// warning says how many were dropped. A failing file or disk is logged and
// never reaches the caller; the recorder retries with a new file at the
// next frame, at most once a minute.
class Recorder {
 public:
  Recorder(std::unique_ptr<platform::FileFolder> folder, platform::Clock& clock, core::Logger log,
           RecorderOptions options = {});
  // Writes what is queued, finishes the open file and stops the thread.
  ~Recorder();

  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Hands over one frame; never blocks on the writer. Any thread, though the
  // daemon calls it from the loop only.
  void record_frame(FrameCapture frame);
  // Hands over a disconnect or reconnect of the simulator. Markers are kept
  // even when the frame queue is full (a few more may wait).
  void record_marker(CaptureTime time, MarkerKind kind);

  // Frames dropped since the start.
  std::uint64_t dropped() const;
  // Waits until the writer has taken and written everything queued (tests,
  // benchmarks).
  void drain();

 private:
  struct Marker {
    CaptureTime time;
    MarkerKind kind;
  };
  struct Queued {
    std::variant<FrameCapture, Marker> item;
    std::uint64_t dropped_after = 0;  // frames dropped right after this one
  };
  class Files;

  void run();
  void warn_of_drops_locked(double now);

  platform::Clock& clock_;
  core::Logger log_;
  RecorderOptions options_;
  std::unique_ptr<Files> files_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Queued> queue_;
  std::size_t queued_frames_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  int draining_ = 0;
  bool writer_waits_for_any_ = false;  // with nothing held: the next frame wakes it
  std::uint64_t dropped_total_ = 0;
  std::uint64_t dropped_unwarned_ = 0;  // not yet in a warning
  double last_warning_ = -1e300;
  std::thread thread_;
};

// The name of a file begun at wall time `wall_ns`: "YYYYMMDD-HHMMSS.qrec"
// (UTC), or with "-N" before the extension for the N-th try (N >= 2).
std::string recording_file_name(std::int64_t wall_ns, int attempt = 1);

}  // namespace quorvant::recording
