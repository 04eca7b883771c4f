#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>

#include "event_trace.h"
#include "platform/clock.h"

namespace quorvant::testing {

// A clock whose sleeps advance its time at once. Each sleep is recorded as
// "sleep:{seconds}" in the trace, when one is given, and `on_sleep` (when set)
// runs after the time has advanced, so a test can script the world.
class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(double start = 1'700'000'000.0, EventTrace* trace = nullptr)
      : now_(start), trace_(trace) {}

  double now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  // The fake time in nanoseconds: it moves as now() does.
  std::int64_t monotonic_ns() override {
    std::lock_guard lock(mutex_);
    return std::llround(now_ * 1e9);
  }
  void sleep(double seconds) override;
  bool sleep_unless_stopped(double seconds, platform::StopSignal& stop) override;

  // Moves the time on without recording a sleep.
  void advance(double seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds;
  }
  void set_now(double now) {
    std::lock_guard lock(mutex_);
    now_ = now;
  }
  // Total of all sleeps so far.
  double slept() const {
    std::lock_guard lock(mutex_);
    return slept_;
  }

  std::function<void(double now)> on_sleep;

 private:
  mutable std::mutex mutex_;
  double now_;
  double slept_ = 0;
  EventTrace* trace_;
};

}  // namespace quorvant::testing
