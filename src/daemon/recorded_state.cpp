#include "daemon/recorded_state.h"

#include <stdexcept>

#include "local_api/status/body_pieces_writer.h"
#include "local_api/status/countdowns.h"
#include "local_api/status/status_members.h"

namespace quorvant::daemon {

namespace {

// The members a recording keeps: those of the daemon's own state.
const local_api::StatusSelection& recorded_members() {
  static const local_api::StatusSelection selection{
      .whole = false,
      .members = {"session_active", "last_lap_completed", "command_active", "session_timer_started",
                  "session_start_time", "session_limits", "kick_pending", "kick_in_progress",
                  "missed_session_in_progress", "time_remaining_sec", "start_timeout_sec"},
      .telemetry = {},
      .raw = {}};
  return selection;
}

}  // namespace

std::string recorded_state_json(const core::DaemonFields& f, double now) {
  local_api::StatusSources sources{{}, std::nullopt, f, {nullptr, nullptr}};
  try {
    sources.countdowns = local_api::compute_countdowns(f, now);
  } catch (const std::runtime_error&) {
    // A limit that is not a number: the session's own code reports it.
  }
  // The status document's own member writers, so a recording shows the state
  // exactly as "/status" showed it.
  local_api::BodyPiecesWriter out;
  local_api::ObjectWriter doc(out);
  local_api::SnapshotJsonCache no_snapshot_texts;
  local_api::append_status_members(doc, recorded_members(), sources, no_snapshot_texts);
  doc.close();
  std::string text;
  for (const auto& piece : out.finish()) text += *piece;
  return text;
}

}  // namespace quorvant::daemon
