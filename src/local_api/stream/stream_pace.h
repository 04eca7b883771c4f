#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace quorvant::local_api {

// How long a message held back by the pace waits, once the pace opens, for a
// fresher snapshot before it goes out as it is: a little more than the
// daemon's snapshot period (a tick's work and its 50 ms sleep).
inline constexpr std::chrono::milliseconds kFresherSnapshotWait{60};

// The pace of a stream of at most `hz` messages a second, whose messages
// come with the snapshots: a write waits 1/hz after the one before it (a
// snapshot up to 5 ms early for it still goes, for the loop's own jitter),
// then goes at the first snapshot after that, so the cadence is even and a
// message as fresh as at 20 Hz. Never more than `hz` writes in any second,
// counting the first; between two writes, while snapshots come every P, less
// than 1/hz + P.
class StreamPace {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StreamPace(int hz);

  // Whether the message in hand, offered at `offered`, goes out at `now`
  // (nullopt), or waits until the time returned: for the pace to open and a
  // snapshot after it, then (kFresherSnapshotWait later) as it is.
  std::optional<Clock::time_point> wait(Clock::time_point now, Clock::time_point offered) const;

  // A message was written at `at`.
  void wrote(Clock::time_point at);

 private:
  Clock::time_point opens() const;

  std::size_t hz_;
  Clock::duration spacing_;               // 1/hz
  Clock::duration early_;                 // how early for its time a snapshot still goes
  std::deque<Clock::time_point> recent_;  // the last `hz` writes, oldest first
};

}  // namespace quorvant::local_api
