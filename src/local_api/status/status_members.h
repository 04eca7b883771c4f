#pragma once

#include <optional>
#include <string>

#include "core/daemon_state.h"
#include "core/snapshot.h"
#include "local_api/status/body_pieces_writer.h"
#include "local_api/status/countdowns.h"
#include "local_api/status/snapshot_json_cache.h"
#include "local_api/status/status_selection.h"

namespace quorvant::local_api {

// What one status document is written from, read once for all its members.
struct StatusSources {
  core::Snapshot snapshot;
  std::optional<std::string> rig_id;  // read only where a member needs it
  core::DaemonFields fields;
  Countdowns countdowns;
};

// Appends the members of `selection`, in the order of the status document, to
// `doc`, each written by its one writer: the one "/status" uses, so the two
// can never disagree. The snapshot's texts are shared from `texts`. A name the
// document lacks is written as null, after the document's own members.
void append_status_members(ObjectWriter& doc, const StatusSelection& selection,
                           const StatusSources& sources, SnapshotJsonCache& texts);

}  // namespace quorvant::local_api
