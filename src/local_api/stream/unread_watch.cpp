/*
 * Times how long a window's end has stood still, restarting the clock at each change and at the
 * first call.
 */
#include "local_api/stream/unread_watch.h"

#include <algorithm>

namespace quorvant::local_api {

bool UnreadWatch::stuck(Clock::time_point now, std::uint64_t window_end) {
  next_look_ = now + std::min<Clock::duration>(limit_ / 4, std::chrono::seconds(1));
  if (last_end_ != window_end) {
    last_end_ = window_end;
    since_ = now;
    return false;
  }
  return now - since_ >= limit_;
}

}  // namespace quorvant::local_api
