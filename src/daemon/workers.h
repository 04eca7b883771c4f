#pragma once

#include <functional>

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

// The real workers: one detached thread per job.
class DetachedWorkers final : public Workers {
 public:
  void spawn(std::function<void()> job) override;
};
