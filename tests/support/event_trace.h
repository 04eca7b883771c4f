#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace quorvant::testing {

// One ordered record of what the fakes saw ("down:alt", "sleep:0.3", ...),
// shared by the fakes of a test so their events interleave as they happened.
class EventTrace {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// "0.3" for 0.3, "2.5" for 2.5, "1" for 1.0: the shortest text of a wait.
std::string format_seconds(double seconds);

}  // namespace quorvant::testing
