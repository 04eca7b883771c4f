#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/logging.h"
#include "platform/clock.h"
#include "platform/output_file.h"
#include "platform/telemetry_capture.h"
#include "recording/recorder_counts.h"
#include "recording/recording_disk_budget.h"
#include "recording/recording_file_name.h"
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
  // The recordings in the folder are kept below this many bytes by removing
  // the oldest; when none is given, the smaller of 2 GiB and a quarter of
  // the disk's free space at the start.
  std::optional<std::uint64_t> keep_bytes;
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
// (with "-2", "-3", ... when the name is taken), rolled every roll_ns, at
// every change of the variable layout, and once a file alone holds a
// quarter of the keep limit. The thread takes frames in batches of a few
// tenths of a second; after a second without frames what it holds is on the
// disk. Handing over never waits: when the queue is full the frame is
// dropped and counted; a minute after a drop one warning says how many were
// dropped.
//
// What it keeps (see recorder_files.h): only files named like recordings
// count toward the keep limit and are removed, oldest first; the file being
// written and the newest finished one never are. A file or folder removed
// under it is noticed within about a second and recording goes on in a new
// file (the folder made again). On a full disk the oldest recordings make
// room and the write is tried once more; recording pauses while the disk
// has less than max(1 GiB, 5%) free. A failing file or disk is logged once
// and never reaches the caller; the recorder tries a new file at most once
// a minute until one works, and says when it does.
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
  // The keep limit in force, and how it was chosen.
  const KeepLimit& keep_limit() const { return keep_limit_; }
  // What the recorder has done so far (any thread).
  const RecorderCounts& counts() const { return counts_; }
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
  KeepLimit keep_limit_;
  RecorderOptions options_;
  RecorderCounts counts_;
  std::unique_ptr<Files> files_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Queued> queue_;
  std::size_t queued_frames_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  int draining_ = 0;
  bool writer_waits_for_any_ = false;   // with nothing held: the next frame wakes it
  std::uint64_t dropped_unwarned_ = 0;  // not yet in a warning
  double last_warning_ = -1e300;
  std::thread thread_;
};

}  // namespace quorvant::recording
