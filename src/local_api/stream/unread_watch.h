#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvant::local_api {

// Whether a stream's client has taken nothing for too long, from where its
// receive window ends (platform::tcp_window_end): the system of a client
// that stopped reading takes in some more for it, so neither the write nor
// the acknowledgements stop at once, but the window's end stays where it is.
// The stream sends at least once a second, so a client that reads always
// moves it on.
class UnreadWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit UnreadWatch(Clock::duration limit) : limit_(limit) {}

  // True when the window's end is to be looked at again (at most 4 times
  // within the limit and once a second).
  bool due(Clock::time_point now) const { return now >= next_look_; }

  // Notes where the window ends at `now`; true once it has stayed there for
  // the limit.
  bool stuck(Clock::time_point now, std::uint64_t window_end);

 private:
  Clock::duration limit_;
  Clock::time_point next_look_{};
  std::optional<std::uint64_t> last_end_;
  Clock::time_point since_{};  // when the window's end last moved
};

}  // namespace quorvant::local_api
