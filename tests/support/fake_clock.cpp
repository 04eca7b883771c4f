/*
 * Turns a sleep into an immediate step of the fake time.
 */
#include "fake_clock.h"

namespace quorvant::testing {

void FakeClock::sleep(double seconds) {
  double now = 0;
  {
    std::lock_guard lock(mutex_);
    if (seconds > 0) now_ += seconds, slept_ += seconds;
    now = now_;
  }
  // The lock is released by now, so `on_sleep` may call the clock's own methods.
  if (trace_ != nullptr) trace_->add("sleep:" + format_seconds(seconds));
  if (on_sleep) on_sleep(now);
}

bool FakeClock::sleep_unless_stopped(double seconds, platform::StopSignal& stop) {
  if (stop.raised()) return false;
  sleep(seconds);
  // `on_sleep` may have raised the stop.
  return !stop.raised();
}

}  // namespace quorvant::testing
