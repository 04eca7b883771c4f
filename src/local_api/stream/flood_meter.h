#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace quorvant::local_api {

// What a stream's client has said lately: a client has nothing to say but an
// occasional ping or pong, so more than `most_frames` frames or `most_bytes`
// bytes within any `window` is a flood. Holds at most `most_frames` + 1
// entries, as the one past the bound ends the count.
class FloodMeter {
 public:
  using Clock = std::chrono::steady_clock;

  FloodMeter(std::size_t most_frames, std::size_t most_bytes, Clock::duration window)
      : most_frames_(most_frames), most_bytes_(most_bytes), window_(window) {}

  // Counts a frame (a message, a ping or a pong) of `bytes` heard at `now`;
  // true once the client has said too much within one window.
  bool heard(Clock::time_point now, std::size_t bytes);

 private:
  struct Heard {
    Clock::time_point at;
    std::size_t bytes;
  };

  std::size_t most_frames_;
  std::size_t most_bytes_;
  Clock::duration window_;
  std::deque<Heard> recent_;  // within the window, oldest first
  std::size_t recent_bytes_ = 0;
};

}  // namespace quorvant::local_api
