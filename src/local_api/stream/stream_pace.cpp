/*
 * Remembers the times of the last hz writes and derives from them when the next may go. Calling
 * wait records nothing, so each write must be told through wrote.
 */
#include "local_api/stream/stream_pace.h"

#include <algorithm>

namespace quorvant::local_api {

namespace {

using Clock = StreamPace::Clock;

Clock::duration early_allowance(Clock::duration period) {
  return std::min<Clock::duration>(period / 8, std::chrono::milliseconds(5));
}

}  // namespace

StreamPace::StreamPace(int hz)
    : hz_(static_cast<std::size_t>(hz)),
      spacing_(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz),
      early_(early_allowance(spacing_)) {}

StreamPace::Clock::time_point StreamPace::opens() const {
  const Clock::time_point spaced = recent_.back() + spacing_ - early_;
  if (recent_.size() < hz_) return spaced;
  // Spacing alone would let early writes add up: at 20 Hz, writes 45 ms apart reach the twentieth
  // at 855 ms and would allow another at 900 ms, but the oldest of the twenty holds it until 1000
  // ms.
  return std::max(spaced, recent_.front() + std::chrono::seconds(1));
}

std::optional<StreamPace::Clock::time_point> StreamPace::wait(Clock::time_point now,
                                                              Clock::time_point offered) const {
  if (recent_.empty()) return std::nullopt;
  const Clock::time_point open = opens();
  if (now >= open && (offered >= open || now >= open + kFresherSnapshotWait)) return std::nullopt;
  return open + kFresherSnapshotWait;
}

void StreamPace::wrote(Clock::time_point at) {
  if (recent_.size() == hz_) recent_.pop_front();
  recent_.push_back(at);
}

}  // namespace quorvant::local_api
