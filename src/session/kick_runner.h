#pragma once

#include <string>

// The two kick sequences. Each runs to its end on the calling thread (a worker
// started by whoever claimed kick_in_progress) and clears the flags its
// starter set as its very last step. An empty rig id skips the backend calls.
class KickRunner {
 public:
  virtual ~KickRunner() = default;
  virtual void kick_and_advance(const std::string& rig_id) = 0;
  virtual void kick_and_miss_session(const std::string& rig_id) = 0;
};
