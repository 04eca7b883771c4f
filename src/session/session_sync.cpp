#include "session/session_sync.h"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <vector>

#include "core/json_writer.h"
#include "session/session_status_reply.h"

namespace quorvant::session {

namespace {

// The log lines of one applied reply, written once the state lock is released.
using Lines = std::vector<std::string>;

std::string display_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : core::to_json_text(value);
}

// A telemetry name for the status query: "" when absent or null.
std::string telemetry_text(const core::Snapshot& snapshot, std::string_view name) {
  const std::optional<Json> value = snapshot.telemetry_value(name);
  if (!value || value->is_null()) return "";
  return display_text(*value);
}

// The session clock for an active session. The same session (equal ids, two
// missing ones included) keeps a start time the daemon already holds, and a
// clock the supervisor started before the backend stored one.
void apply_clock(core::DaemonFields& f, const SessionStatusReply& reply, Lines& lines) {
  const bool same_session = reply.session_id == f.session_id;
  if (reply.started_at) {
    f.session_timer_started = true;
    if (!(same_session && f.session_start_time != 0)) f.session_start_time = *reply.started_at;
  } else if (same_session && f.session_timer_started) {
    // The local clock runs on.
  } else {
    f.session_timer_started = false;
    lines.emplace_back("Session is active but timer has not started driving yet.");
  }
}

void apply_active_session(core::DaemonFields& f, const SessionStatusReply& reply, double now,
                          Lines& lines) {
  if (!std::exchange(f.session_active, true)) {
    lines.push_back(fmt::format(
        "Ghost session recovered (or user was promoted)! Restoring active state for session: {}",
        display_text(reply.session_id)));
  }
  f.session_limits = reply.session_limits;
  f.session_enter_time = reply.activated_at.value_or(now);
  apply_clock(f, reply, lines);
  f.session_id = reply.session_id;
  f.global_personal_best = reply.personal_best;
  f.kick_pending = false;
}

void apply_no_session(core::DaemonFields& f, Lines& lines) {
  if (std::exchange(f.session_active, false)) {
    lines.emplace_back("No active session found in DB. Daemon ready.");
  }
}

}  // namespace

SessionSync::SessionSync(core::DaemonState& state, core::SnapshotStore& snapshots,
                         core::BackendApi& backend, platform::Clock& clock, core::Logger daemon_log)
    : state_(state),
      snapshots_(snapshots),
      backend_(backend),
      clock_(clock),
      log_(std::move(daemon_log)) {}

bool SessionSync::sync_active_session(const std::string& rig_id, core::SyncMode mode) {
  if (mode == core::SyncMode::periodic &&
      state_.with([](core::DaemonFields& f) { return f.kick_in_progress; })) {
    log_.info("Skipping sync: Kick sequence in progress.");
    return false;
  }
  try {
    return sync(rig_id, mode);
  } catch (const std::exception& e) {
    log_.error(fmt::format(
        "Failed to sync active session (this is normal if Next.js isn't up yet): {}", e.what()));
    return false;
  }
}

bool SessionSync::sync(const std::string& rig_id, core::SyncMode mode) {
  const core::Snapshot snapshot = snapshots_.get_snapshot();
  const Json answer = backend_.get_session_status(rig_id, telemetry_text(snapshot, "track_name"),
                                                  telemetry_text(snapshot, "car_name"));
  const double now = clock_.now();
  const SessionStatusReply reply = read_session_status_reply(answer, now);

  Lines lines;
  const bool applied = state_.with([&](core::DaemonFields& f) {
    // A kick may have been claimed while the request was under way.
    if (mode == core::SyncMode::periodic && f.kick_in_progress) return false;
    if (reply.has_active_session) {
      apply_active_session(f, reply, now, lines);
    } else {
      apply_no_session(f, lines);
    }
    return true;
  });
  for (const auto& line : lines) log_.info(line);
  return applied;
}

}  // namespace quorvant::session
