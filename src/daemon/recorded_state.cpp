#include "daemon/recorded_state.h"

#include <stdexcept>
#include <string_view>

#include "core/json_writer.h"
#include "local_api/countdowns.h"

namespace quorvant::daemon {

namespace {

void member(std::string& out, std::string_view key) {
  if (out.size() > 1) out += ", ";
  core::append_json_string(out, key);
  out += ": ";
}

void bool_member(std::string& out, std::string_view key, bool value) {
  member(out, key);
  out += value ? "true" : "false";
}

void json_member(std::string& out, std::string_view key, const Json& value) {
  member(out, key);
  core::append_json(out, value);
}

// A time: the integer 0 while it is not set, else seconds as a float.
void time_member(std::string& out, std::string_view key, double seconds) {
  member(out, key);
  if (seconds == 0) {
    out += '0';
  } else {
    core::append_json_float(out, seconds);
  }
}

}  // namespace

std::string recorded_state_json(const core::DaemonFields& f, double now) {
  local_api::Countdowns countdowns{nullptr, nullptr};
  try {
    countdowns = local_api::compute_countdowns(f, now);
  } catch (const std::runtime_error&) {
    // A limit that is not a number: the session's own code reports it.
  }
  std::string out = "{";
  bool_member(out, "session_active", f.session_active);
  json_member(out, "last_lap_completed", f.last_lap_completed);
  time_member(out, "command_active", f.command_active);
  bool_member(out, "session_timer_started", f.session_timer_started);
  time_member(out, "session_start_time", f.session_start_time);
  json_member(out, "session_limits", f.session_limits);
  bool_member(out, "kick_pending", f.kick_pending);
  bool_member(out, "kick_in_progress", f.kick_in_progress);
  bool_member(out, "missed_session_in_progress", f.missed_session_in_progress);
  json_member(out, "time_remaining_sec", countdowns.time_remaining_sec);
  json_member(out, "start_timeout_sec", countdowns.start_timeout_sec);
  out += '}';
  return out;
}

}  // namespace quorvant::daemon
