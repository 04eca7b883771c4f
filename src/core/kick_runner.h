#pragma once

#include <string>

#include "core/daemon_state.h"
#include "core/workers.h"

namespace quorvant::core {

// The two kick sequences. Each runs to its end on the calling thread (a worker
// started by whoever claimed kick_in_progress) and clears the flags its
// starter set as its very last step. An empty rig id skips the backend calls.
class KickRunner {
 public:
  virtual ~KickRunner() = default;
  virtual void kick_and_advance(const std::string& rig_id) = 0;
  virtual void kick_and_miss_session(const std::string& rig_id) = 0;
};

enum class KickSequence { advance, miss_session };

// Gives back the claim that the start of `sequence` took: kick_in_progress,
// and missed_session_in_progress for the missed session.
inline void release_kick_claim(DaemonState& state, KickSequence sequence) {
  state.with([sequence](DaemonFields& f) {
    f.kick_in_progress = false;
    if (sequence == KickSequence::miss_session) f.missed_session_in_progress = false;
  });
}

// Starts `sequence` on a worker for a caller that holds its claim. Should the
// worker not start, no sequence would ever clear the claim and every later
// kick (and every periodic sync) would be refused for good: the claim is given
// back and the failure rethrown.
inline void start_kick_or_release(DaemonState& state, Workers& workers, KickRunner& kicks,
                                  KickSequence sequence, const std::string& rig_id) {
  try {
    workers.spawn([&kicks, sequence, rig_id] {
      if (sequence == KickSequence::miss_session) {
        kicks.kick_and_miss_session(rig_id);
      } else {
        kicks.kick_and_advance(rig_id);
      }
    });
  } catch (...) {
    release_kick_claim(state, sequence);
    throw;
  }
}

}  // namespace quorvant::core
