#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace quorvant::platform {

// Tells a running simulator from memory that a crashed one left behind: the
// connected bit stays set, but the tick count no longer moves. Shared by the
// interface objects of one factory, so an object made after a stale verdict
// does not trust the stale memory again.
class TickWatch {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kStaleAfter = std::chrono::seconds(10);

  // Memory whose tick count has not moved for `stale_after` is stale. The
  // default outlasts the hitch of a simulator that loads a track or saves a
  // replay for a few seconds, which must not end the driver's session.
  explicit TickWatch(std::chrono::milliseconds stale_after = kStaleAfter,
                     Now now = std::chrono::steady_clock::now);

  // Takes the newest tick count of the memory; returns false when it has
  // stood still for longer than `stale_after`. The first count ever seen is
  // trusted; a count seen standing still since a stale verdict is not, until
  // it moves.
  bool alive(std::int32_t tick);

 private:
  std::mutex mutex_;
  std::chrono::milliseconds stale_after_;
  Now now_;
  std::optional<std::int32_t> last_tick_;
  std::chrono::steady_clock::time_point last_move_;
};

}  // namespace quorvant::platform
