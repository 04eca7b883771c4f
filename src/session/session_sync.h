#pragma once

#include <string>

#include "core/backend_api.h"
#include "core/daemon_state.h"
#include "core/logging.h"
#include "core/session_syncer.h"
#include "core/snapshot.h"
#include "platform/clock.h"

namespace quorvant::session {

struct SessionStatusReply;

// `sync_active_session`: asks the backend which session is active on the rig
// and makes the daemon state agree. The request is made without a lock; the
// reply is read and checked whole first, then the second kick test and every
// write happen in one hold of the state lock, so a kick claimed meanwhile is
// never undone and a bad reply changes nothing.
class SessionSync final : public core::SessionSyncer {
 public:
  SessionSync(core::DaemonState& state, core::SnapshotStore& snapshots, core::BackendApi& backend,
              platform::Clock& clock, core::Logger daemon_log);

  bool sync_active_session(const std::string& rig_id,
                           core::SyncMode mode = core::SyncMode::periodic) override;

 private:
  // Asks the backend and applies its reply; throws on any failure.
  bool sync(const std::string& rig_id, core::SyncMode mode);

  core::DaemonState& state_;
  core::SnapshotStore& snapshots_;
  core::BackendApi& backend_;
  platform::Clock& clock_;
  core::Logger log_;
};

}  // namespace quorvant::session
