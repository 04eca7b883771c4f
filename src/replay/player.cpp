/*
 * Reads records from the timeline one by one and hands them to the memory, sleeping until each
 * frame is due. The pace hangs on an anchor, a pair of timeline position and clock time set when
 * the simulator comes back; each due moment is measured from it. break_off() drops the anchor
 * while go_away() keeps it, which decides whether a gap is played at its recorded length. The
 * waiting helpers return false once stop is raised, and that false travels up to end play().
 */
#include "replay/player.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "recording/time_arithmetic.h"

namespace quorvant::replay {

namespace {

constexpr double kNsPerSecond = 1e9;
// Far longer than any recording, and within the nanoseconds a timeline counts.
constexpr double kLongestSeconds = 1e9;
// How often a new block asks again whether its place is free.
constexpr double kPlaceRetrySeconds = 0.1;

// A time into the timeline; one outside what a timeline can hold is clamped.
std::int64_t position_of(double seconds) {
  // Clamping comes first, so the conversion to nanoseconds stays within range.
  return recording::seconds_to_ns(std::clamp(seconds, 0.0, kLongestSeconds));
}

TimelinePlace starting_place(RecordingTimeline& timeline, const PlayOptions& options) {
  // A lap wins over from_seconds; with neither given, play starts at 0.
  if (options.lap) {
    const auto place = timeline.lap_start(*options.lap, options.lap_occurrence);
    if (!place) {
      throw std::invalid_argument(
          options.lap_occurrence == 1
              ? "lap " + std::to_string(*options.lap) + " is not in the recording"
              : "lap " + std::to_string(*options.lap) + " does not begin " +
                    std::to_string(options.lap_occurrence) + " times in the recording");
    }
    return *place;
  }
  return timeline.locate(position_of(options.from_seconds.value_or(0.0)));
}

}  // namespace

Player::Player(RecordingTimeline& timeline, PlayedMemory& memory, platform::Clock& clock,
               platform::StopSignal& stop, const PlayOptions& options)
    : timeline_(timeline),
      memory_(memory),
      clock_(clock),
      stop_(stop),
      options_(options),
      start_(starting_place(timeline, options)),
      past_end_(options.from_seconds &&
                position_of(*options.from_seconds) > timeline.duration_ns()) {}

void Player::request_seek(double seconds) {
  std::lock_guard lock(seek_mutex_);
  // A later request replaces one not yet taken.
  seek_request_ = seconds;
}

bool Player::take_seek_request() {
  std::optional<double> seconds;
  {
    // The lock covers only the swap, so a caller of request_seek() never waits for the file work
    // below.
    std::lock_guard lock(seek_mutex_);
    seconds.swap(seek_request_);
  }
  if (!seconds) return false;
  break_off();
  start_at(timeline_.locate(position_of(*seconds)));
  return true;
}

void Player::start_at(const TimelinePlace& place) {
  file_ = place.file;
  RecordingFile& file = timeline_.file(file_);
  // A place at or before the first record takes the file from its very beginning.
  if (place.monotonic_ns <= file.first_time().monotonic_ns) {
    file.rewind();
  } else {
    file.seek(place.monotonic_ns);
  }
  memory_.use_layout(file.layout());
  spacing_.use_layout(file.layout());
}

void Player::play() {
  if (past_end_) return;
  start_at(start_);
  recording::Record record;
  while (!stop_.raised()) {
    // Requests are looked at only here, so one made during a wait is taken up after that record.
    if (take_seek_request()) continue;
    if (!timeline_.file(file_).next(record)) {
      if (!next_file()) return;
      continue;
    }
    if (!play_record(record)) return;
  }
}

bool Player::next_file() {
  if (file_ + 1 < timeline_.size()) {
    const bool continues = timeline_.continues(file_ + 1);
    // When the next file continues this one, the anchor stays and the pace runs on across the
    // boundary.
    if (!continues) break_off();
    start_at({file_ + 1, timeline_.file(file_ + 1).first_time().monotonic_ns});
    return true;
  }
  if (!options_.loop) return false;
  break_off();
  start_at({0, timeline_.file(0).first_time().monotonic_ns});
  return true;
}

bool Player::play_record(const recording::Record& record) {
  switch (record.kind) {
    case recording::RecordKind::frame:
      return play_frame(record);
    case recording::RecordKind::session_info:
      // The memory keeps the text even when it returns false, and publishes it into the larger
      // block made at the next frame.
      if (!memory_.session_info(record.text)) break_off();
      return true;
    case recording::RecordKind::marker:
      if (record.marker == recording::MarkerKind::simulator_disconnected) {
        // Away for as long as it was recorded (at least our while): the pace goes on.
        if (!wait_for_moment(timeline_.position({file_, record.time.monotonic_ns}))) return false;
        // The anchor is kept: at speed 1 a recorded gap of 10 s passes as 10 s, while after one of
        // 0.5 s come_back() waits 1 s more to reach kAwaySeconds.
        go_away();
      }
      return true;
    case recording::RecordKind::state:
      return true;
  }
  return true;
}

bool Player::play_frame(const recording::Record& record) {
  const std::int64_t position = timeline_.position({file_, record.time.monotonic_ns});
  if (!wait_for_moment(position)) return false;
  if (!memory_.present()) {
    // come_back() publishes this frame itself, so it must not be written again here.
    if (!come_back(record, position)) return false;
    spacing_.published(record.buffer, clock_seconds());
    return true;
  }
  if (!hold_lap_time(record)) return false;
  memory_.frame(record.tick_count, record.buffer);
  spacing_.published(record.buffer, clock_seconds());
  // frame() reports true even when it wrote nothing because the counts ran out; only present()
  // tells.
  if (memory_.present()) return true;
  // The tick counts ran out: away, and back in a fresh block.
  away_since_ns_ = clock_.monotonic_ns();
  anchor_.reset();
  return come_back(record, position);
}

bool Player::come_back(const recording::Record& record, std::int64_t position_ns) {
  // Twice at most: the tick counts may run out at the first try.
  while (!memory_.present()) {
    // Empty at the very start, so the first appearance does not wait.
    if (away_since_ns_) {
      const double away = seconds_since(*away_since_ns_);
      if (!wait_seconds(kAwaySeconds - away)) return false;
    }
    const std::int64_t waiting_since = clock_.monotonic_ns();
    while (!memory_.frame(record.tick_count, record.buffer)) {
      // Before the first appearance a taken place is an error at once; later it is retried every
      // 0.1 s for up to 10 s.
      if (!ever_present_ || seconds_since(waiting_since) >= kPlaceWaitSeconds) {
        throw telemetry_writer::SimulatorMemoryInUse(
            ever_present_ ? "the simulator's memory is still held by a reader"
                          : "the simulator's memory exists already: a simulator or another "
                            "replay is running");
      }
      if (!wait_seconds(kPlaceRetrySeconds)) return false;
    }
    // Matters only if frame() went away instead of writing: the next round then waits the away
    // time from here.
    away_since_ns_ = clock_.monotonic_ns();
  }
  ever_present_ = true;
  away_since_ns_.reset();
  // The pace starts anew at this frame, so time spent away or waiting for the place is not caught
  // up by rushing.
  anchor_ = Anchor{position_ns, clock_.monotonic_ns()};
  return true;
}

bool Player::hold_lap_time(const recording::Record& record) {
  const double hold = spacing_.hold_before(record.buffer, clock_seconds());
  if (hold <= 0) return true;
  if (!wait_seconds(hold)) return false;
  // The pace goes on from the frame held back.
  if (anchor_) anchor_->clock_ns += static_cast<std::int64_t>(hold * kNsPerSecond);
  return true;
}

double Player::clock_seconds() {
  return static_cast<double>(clock_.monotonic_ns()) / kNsPerSecond;
}

double Player::seconds_since(std::int64_t clock_ns) {
  return static_cast<double>(clock_.monotonic_ns() - clock_ns) / kNsPerSecond;
}

void Player::go_away() {
  spacing_.forget();
  // When already away, the earlier away time stands and the wait is not begun again.
  if (!memory_.present()) return;
  memory_.go_away();
  away_since_ns_ = clock_.monotonic_ns();
}

void Player::break_off() {
  go_away();
  anchor_.reset();
}

bool Player::wait_for_moment(std::int64_t position_ns) {
  if (!anchor_ || options_.speed <= 0) return !stop_.raised();
  // At speed 2 a frame 3 s past the anchor is due 1.5 s after it; with 1.4 s gone, 0.1 s is left
  // to wait. Measuring from the anchor keeps small sleep errors from adding up.
  const double due =
      static_cast<double>(recording::saturated_sub(position_ns, anchor_->position_ns)) /
      options_.speed;
  const double now = static_cast<double>(clock_.monotonic_ns() - anchor_->clock_ns);
  return wait_seconds((due - now) / kNsPerSecond);
}

bool Player::wait_seconds(double seconds) {
  // Stop is checked even without a sleep, so late frames or speed 0 cannot keep play() from
  // ending.
  if (seconds <= 0) return !stop_.raised();
  return clock_.sleep_unless_stopped(seconds, stop_);
}

}  // namespace quorvant::replay
