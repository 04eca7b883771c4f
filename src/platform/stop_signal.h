#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvant::platform {

// A one-way flag that ends the main loop: raised by the console interrupt
// (Ctrl+C), a stop request from another process (--stop) or the end of the
// user's session; waited on by the loop's sleeps so they end at once.
class StopSignal {
 public:
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }

  bool raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
  }

  // Waits up to `seconds` of real time; returns true once the flag is raised.
  bool wait_for(double seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return raised_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

}  // namespace quorvant::platform
