#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "core/workers.h"

namespace quorvant::testing {

// Workers that only queue their jobs; the test runs them when it chooses, on
// its own thread, so nothing runs behind its back.
class ManualWorkers final : public core::Workers {
 public:
  void spawn(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++spawned_;
  }
  // Runs queued jobs (and jobs they queue) until none is left; returns how many ran.
  int run_all() {
    int ran = 0;
    while (auto job = take()) {
      job();
      ++ran;
    }
    return ran;
  }
  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }
  int spawned() const {
    std::lock_guard lock(mutex_);
    return spawned_;
  }

 private:
  std::function<void()> take() {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) return {};
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  int spawned_ = 0;
};

// Workers that run each job at once on the caller's thread.
class InlineWorkers final : public core::Workers {
 public:
  void spawn(std::function<void()> job) override { job(); }
};

}  // namespace quorvant::testing
