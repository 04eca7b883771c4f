#pragma once

#include <string>

namespace quorvant::core {

// A periodic sync is skipped while a kick sequence runs; the forced sync at
// the end of a kick sequence is not.
enum class SyncMode { periodic, forced };

// The session state sync with the backend API.
class SessionSyncer {
 public:
  virtual ~SessionSyncer() = default;
  // Applies the backend's active session (or its absence) to the daemon
  // state. Returns true when a reply was applied, false when skipped or failed.
  virtual bool sync_active_session(const std::string& rig_id,
                                   SyncMode mode = SyncMode::periodic) = 0;
};

}  // namespace quorvant::core
