#include "recording/recorder.h"

#include <fmt/format.h>

#include <chrono>

#include "core/metrics.h"
#include "recording/recorder_files.h"

namespace quorvant::recording {

namespace {

// Markers are rare (a connection change at most once a second); this many
// may wait beyond a full queue of frames.
constexpr std::size_t kMarkerRoom = 16;
// Frames that wake the writer (0.4 s of the loop).
constexpr std::size_t kWakeBatch = 8;
// How long a few frames or an open chunk wait for more before they are written.
constexpr std::chrono::seconds kQuietWait{1};

}  // namespace

Recorder::Recorder(std::unique_ptr<platform::FileFolder> folder, platform::Clock& clock,
                   core::Logger log, RecorderOptions options)
    : clock_(clock),
      log_(std::move(log)),
      keep_limit_(choose_keep_limit(options.keep_bytes, folder->space())),
      options_(options) {
  options_.keep_bytes = keep_limit_.bytes;
  files_ = std::make_unique<Files>(std::move(folder), clock, log_, options_, counts_);
  thread_ = std::thread([this] { run(); });
}

Recorder::~Recorder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Recorder::record_frame(FrameCapture frame) {
  std::unique_lock lock(mutex_);
  if (queued_frames_ >= options_.queue_frames) {
    add(counts_.frames_dropped);
    core::metrics().recorder_frames_dropped.add();
    ++dropped_unwarned_;
    if (!queue_.empty()) ++queue_.back().dropped_after;
  } else {
    queue_.push_back({std::move(frame)});
    // The writer is woken for a batch, not for each frame: twenty thread
    // switches a second would cost more than the writing.
    ++queued_frames_;
    if (queued_frames_ == kWakeBatch || (queued_frames_ == 1 && writer_waits_for_any_)) {
      wake_.notify_one();
    }
  }
  if (dropped_unwarned_ > 0) warn_of_drops_locked(clock_.now());
}

void Recorder::record_marker(CaptureTime time, MarkerKind kind) {
  std::lock_guard lock(mutex_);
  if (queue_.size() >= options_.queue_frames + kMarkerRoom) return;
  queue_.push_back({Marker{time, kind}});
  wake_.notify_one();
}

void Recorder::warn_of_drops_locked(double now) {
  if (now - last_warning_ < options_.drop_warning_every) return;
  const std::uint64_t count = std::exchange(dropped_unwarned_, 0);
  last_warning_ = now;
  log_.warning(
      fmt::format("Recording: {} frame{} dropped in the last minute (the disk is slow or full)",
                  count, count == 1 ? "" : "s"));
}

std::uint64_t Recorder::dropped() const {
  return counts_.frames_dropped.load(std::memory_order_relaxed);
}

void Recorder::drain() {
  std::unique_lock lock(mutex_);
  ++draining_;
  wake_.notify_one();
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
  --draining_;
}

void Recorder::run() {
  std::unique_lock lock(mutex_);
  std::uint64_t dropped = 0;  // to be told before the next frame written
  for (;;) {
    const auto ready = [&] {
      return stopping_ || (draining_ > 0 && !queue_.empty()) || queued_frames_ >= kWakeBatch ||
             queue_.size() > queued_frames_;  // a marker
    };
    if (queue_.empty() && !files_->chunk_open()) {
      writer_waits_for_any_ = true;
      wake_.wait(lock, [&] { return ready() || !queue_.empty(); });
      writer_waits_for_any_ = false;
    } else {
      // A quiet loop (a disconnect) leaves a few frames and an open chunk:
      // they go to the disk after a second.
      wake_.wait_for(lock, kQuietWait, ready);
    }
    if (queue_.empty() && stopping_) break;
    std::deque<Queued> items;
    items.swap(queue_);
    queued_frames_ = 0;
    busy_ = true;
    lock.unlock();
    for (Queued& queued : items) {
      if (auto* frame = std::get_if<FrameCapture>(&queued.item)) {
        if (files_->write(*frame, dropped)) {
          dropped = 0;
        } else {
          ++dropped;  // told with the next frame written
          add(counts_.frames_dropped);
          core::metrics().recorder_frames_dropped.add();
        }
      } else {
        const Marker& marker = std::get<Marker>(queued.item);
        files_->write(marker.time, marker.kind);
      }
      dropped += queued.dropped_after;
    }
    items.clear();
    files_->close_quiet_chunk(clock_.monotonic_ns());
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
  lock.unlock();
  files_->close();
}

}  // namespace quorvant::recording
