/*
 * Lays recording files end to end on one nanosecond axis that starts at 0. The constructor fixes
 * where each file starts; position() and locate() then convert through those starts in opposite
 * directions. The lap search instead asks the files in order until the wanted start turns up.
 */
#include "replay/recording_timeline.h"

#include <algorithm>
#include <stdexcept>

#include "recording/time_arithmetic.h"

namespace quorvant::replay {

namespace {

using recording::saturated_add;
using recording::saturated_sub;

// A last time before the first counts as length 0, so the starts never run backwards.
std::int64_t length_of(const RecordingFile& file) {
  return std::max<std::int64_t>(
      0, saturated_sub(file.last_time().monotonic_ns, file.first_time().monotonic_ns));
}

// A negative pause means the later file's clock reads earlier, so the two cannot be one stretch. A
// pause of exactly kJoinWithin_ns still joins.
bool joins(const RecordingFile& before, const RecordingFile& after) {
  const std::int64_t pause =
      saturated_sub(after.first_time().monotonic_ns, before.last_time().monotonic_ns);
  return after.layout() == before.layout() && pause >= 0 &&
         pause <= RecordingTimeline::kJoinWithin_ns;
}

}  // namespace

RecordingTimeline::RecordingTimeline(std::vector<std::unique_ptr<RecordingFile>> files)
    : files_(std::move(files)) {
  if (files_.empty()) throw std::invalid_argument("a timeline needs a recording file");
  std::int64_t at = 0;
  // Files of 10 s and 20 s with a 2 s pause start at 0 and 12 s, 32 s in all; unjoined, the second
  // starts at 10 s and the whole is 30 s.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const bool joined = i > 0 && joins(*files_[i - 1], *files_[i]);
    if (joined) {
      at = saturated_add(at, saturated_sub(files_[i]->first_time().monotonic_ns,
                                           files_[i - 1]->last_time().monotonic_ns));
    }
    continues_.push_back(joined);
    starts_.push_back(at);
    at = saturated_add(at, length_of(*files_[i]));
  }
}

std::int64_t RecordingTimeline::position(const TimelinePlace& place) const {
  const RecordingFile& file = *files_[place.file];
  return saturated_add(starts_[place.file],
                       saturated_sub(place.monotonic_ns, file.first_time().monotonic_ns));
}

std::int64_t RecordingTimeline::duration_ns() const {
  return saturated_add(starts_.back(), length_of(*files_.back()));
}

TimelinePlace RecordingTimeline::locate(std::int64_t position_ns) const {
  std::size_t index = 0;
  while (index + 1 < files_.size() && starts_[index + 1] <= position_ns) ++index;
  // The clamp also settles a position in the pause between joined files: with starts 0 and 12 s
  // and a first file of 10 s, 11 s gives the first file's last time.
  const std::int64_t into = std::clamp<std::int64_t>(saturated_sub(position_ns, starts_[index]), 0,
                                                     length_of(*files_[index]));
  return {index, saturated_add(files_[index]->first_time().monotonic_ns, into)};
}

std::optional<TimelinePlace> RecordingTimeline::lap_start(std::int32_t lap, int occurrence) {
  // An occurrence below 1 leaves nothing to look for and ends in nullopt.
  std::size_t left = occurrence > 0 ? static_cast<std::size_t>(occurrence) : 0;
  for (std::size_t i = 0; i < files_.size() && left > 0; ++i) {
    const std::vector<std::int64_t> starts = files_[i]->lap_starts(lap);
    if (starts.size() >= left) return TimelinePlace{i, starts[left - 1]};
    // With two starts in the first file, the third occurrence becomes the first one of the next
    // file.
    left -= starts.size();
  }
  return std::nullopt;
}

}  // namespace quorvant::replay
