#include "recording/recorder.h"

#include <fmt/format.h>

#include "recording/recorder_files.h"

namespace quorvant::recording {

namespace {

// Markers are rare (a connection change at most once a second); this many
// may wait beyond a full queue of frames.
constexpr std::size_t kMarkerRoom = 16;

}  // namespace

Recorder::Recorder(std::unique_ptr<platform::FileFolder> folder, platform::Clock& clock,
                   core::Logger log, RecorderOptions options)
    : clock_(clock),
      log_(std::move(log)),
      options_(options),
      files_(std::make_unique<Files>(std::move(folder), clock, log_, options)),
      thread_([this] { run(); }) {}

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
    ++dropped_total_;
    ++dropped_unwritten_;
    ++dropped_unwarned_;
  } else {
    queue_.emplace_back(std::move(frame));
    ++queued_frames_;
    lock.unlock();
    wake_.notify_one();
    lock.lock();
  }
  if (dropped_unwarned_ > 0) warn_of_drops_locked(clock_.now());
}

void Recorder::record_marker(CaptureTime time, MarkerKind kind) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= options_.queue_frames + kMarkerRoom) return;
    queue_.emplace_back(Marker{time, kind});
  }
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
  std::lock_guard lock(mutex_);
  return dropped_total_;
}

void Recorder::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void Recorder::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    const bool frame = std::holds_alternative<FrameCapture>(item);
    if (frame) --queued_frames_;
    const std::uint64_t dropped = frame ? std::exchange(dropped_unwritten_, 0) : 0;
    busy_ = true;
    lock.unlock();
    if (frame) {
      if (!files_->write(std::get<FrameCapture>(item), dropped)) {
        lock.lock();
        dropped_unwritten_ += dropped + 1;  // told with the next frame written
        ++dropped_total_;
        lock.unlock();
      }
    } else {
      const Marker& marker = std::get<Marker>(item);
      files_->write(marker.time, marker.kind);
    }
    item = Item{};
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
  lock.unlock();
  files_->close();
}

}  // namespace quorvant::recording
