#pragma once

#include <functional>
#include <ostream>

namespace quorvant::core {

// Starts the short-lived jobs of the daemon (backend posts, syncs, kick
// sequences, hardware commands). A job captures what it needs by value or
// shared pointer; nobody waits for it.
class Workers {
 public:
  virtual ~Workers() = default;
  // Runs `job` on a new worker thread and returns at once. A failure that
  // escapes the job ends only that job.
  virtual void spawn(std::function<void()> job) = 0;
};

// The real workers: one detached thread per job. A failure that escapes a job
// is reported on `errors` (standard error and the log file), which must live
// as long as the process.
class DetachedWorkers final : public Workers {
 public:
  explicit DetachedWorkers(std::ostream& errors) : errors_(errors) {}
  void spawn(std::function<void()> job) override;

 private:
  std::ostream& errors_;
};

}  // namespace quorvant::core
