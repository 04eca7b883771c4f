#pragma once

#include <cstdint>

#include "platform/stop_signal.h"

namespace quorvant::platform {

// All time of the daemon goes through this seam, so tests can run a
// 10-minute session or a 300-second start timeout in milliseconds.
class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock time in seconds since the epoch, with its fraction.
  virtual double now() = 0;

  // A clock that only moves forward, in nanoseconds from an arbitrary
  // origin: for pace and order (recordings), never for dates.
  virtual std::int64_t monotonic_ns() = 0;

  // Blocks the calling thread for `seconds` (nothing for zero or less).
  virtual void sleep(double seconds) = 0;

  // Like sleep, but returns early once `stop` is raised. Returns false when it
  // was stopped (at once if `stop` was raised before the call).
  virtual bool sleep_unless_stopped(double seconds, StopSignal& stop) = 0;
};

// The real clock: the system's wall clock and real sleeps.
class SystemClock final : public Clock {
 public:
  double now() override;
  std::int64_t monotonic_ns() override;
  void sleep(double seconds) override;
  bool sleep_unless_stopped(double seconds, StopSignal& stop) override;
};

}  // namespace quorvant::platform
