#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "replay/recording_file.h"

namespace quorvant::replay {

// A place in a timeline: a file and a monotonic time of that file.
struct TimelinePlace {
  std::size_t file = 0;
  std::int64_t monotonic_ns = 0;
};

// Recording files played one after another as one stretch of time. A file
// that continues the one before it (the same variable layout, its first
// record within a few seconds after the last one: the hourly roll) follows
// it with the time between them; any other file starts a new stretch right
// where the one before ended (the simulator goes away in between).
class RecordingTimeline {
 public:
  // The longest pause between files that still counts as one stretch.
  static constexpr std::int64_t kJoinWithin_ns = 5'000'000'000;

  // Takes at least one file.
  explicit RecordingTimeline(std::vector<std::unique_ptr<RecordingFile>> files);

  std::size_t size() const { return files_.size(); }
  RecordingFile& file(std::size_t index) { return *files_[index]; }

  // Whether file `index` goes on from the one before it without a break.
  bool continues(std::size_t index) const { return index > 0 && continues_[index]; }
  // Nanoseconds from the timeline's start to `place`.
  std::int64_t position(const TimelinePlace& place) const;
  // The whole length, in nanoseconds.
  std::int64_t duration_ns() const;
  // Where `position_ns` lies (clamped into the timeline).
  TimelinePlace locate(std::int64_t position_ns) const;
  // Where the player's lap `lap` began for the `occurrence`-th time (from 1,
  // counted over the files in order); nullopt when it did not begin so often.
  std::optional<TimelinePlace> lap_start(std::int32_t lap, int occurrence = 1);

 private:
  std::vector<std::unique_ptr<RecordingFile>> files_;
  std::vector<bool> continues_;
  std::vector<std::int64_t> starts_;  // each file's first record on the timeline
};

}  // namespace quorvant::replay
