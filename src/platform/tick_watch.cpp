/*
 * Judges whether a tick count is alive by remembering the last count and when it changed, under a
 * lock so that threads can share one watch.
 */
#include "platform/tick_watch.h"

namespace quorvant::platform {

TickWatch::TickWatch(std::chrono::milliseconds stale_after, Now now)
    : stale_after_(stale_after), now_(std::move(now)) {}

bool TickWatch::alive(std::int32_t tick) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  // Any difference counts as movement, so a count that drops back is alive too.
  if (!last_tick_ || *last_tick_ != tick) {
    last_tick_ = tick;
    last_move_ = now;
    return true;
  }
  return now - last_move_ <= stale_after_;
}

}  // namespace quorvant::platform
