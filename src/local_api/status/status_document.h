#pragma once

#include <string>

#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/snapshot.h"
#include "local_api/status/body_pieces_writer.h"
#include "local_api/status/snapshot_json_cache.h"
#include "local_api/status/status_members.h"
#include "local_api/status/status_selection.h"
#include "local_api/wire/answer.h"
#include "platform/clock.h"

namespace quorvant::local_api {

// The status document served at "/status": the latest snapshot joined with
// the daemon's session state, its members in a fixed order. The stream
// writes its members with the same writers and the same snapshot texts.
class StatusDocument {
 public:
  StatusDocument(core::DaemonState& state, core::SnapshotStore& snapshots, core::EnvLoader& env,
                 platform::Clock& clock);

  // Appends the document of this moment to `out` as JSON text (ASCII, NaN and
  // infinities as 0.0). The rig id (load_env), then the state in one hold of
  // the state lock, then the snapshot (see read_sources). Throws when a part cannot be read
  // (an env file, a "session_max_minutes" that is not a number) before
  // anything is appended.
  void write(std::string& out);

  // The same document as pieces to send one after another: the snapshot's
  // texts are shared with the cache rather than copied.
  BodyPieces pieces();

  // What documents are written from at this moment, read in the order
  // write() reads it (the rig id only `with_rig_id`); `seq` gets the
  // snapshot's number. The state and the snapshot are taken again when a
  // snapshot was stored between them, so a document never shows the
  // simulator connected with the empty snapshot. Throws as write() does.
  StatusSources read_sources(bool with_rig_id, std::uint64_t& seq);

  // Appends the members of `selection` from `sources` to `doc`.
  void append_members(ObjectWriter& doc, const StatusSelection& selection,
                      const StatusSources& sources) {
    append_status_members(doc, selection, sources, snapshot_text_);
  }

 private:
  core::DaemonState& state_;
  core::SnapshotStore& snapshots_;
  core::EnvLoader& env_;
  platform::Clock& clock_;
  SnapshotJsonCache snapshot_text_;
};

}  // namespace quorvant::local_api
