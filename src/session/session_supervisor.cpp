#include "session/session_supervisor.h"

#include <fmt/format.h>

#include <stdexcept>

#include "core/metrics.h"
#include "core/session_limits.h"
#include "session/car_motion.h"
#include "session/kick_triggers.h"

namespace quorvant::session {

namespace {

// The time limit as the supervisor enforces it. A "session_max_minutes" that
// is no number (only a backend reply can store one) counts as the default, so
// the session stays limited and the ticks go on; it is handed back for the
// warning.
struct TimeLimit {
  double minutes = core::kDefaultSessionMinutes;
  std::optional<Json> unreadable;
};

TimeLimit read_time_limit(const Json& limits) {
  try {
    return {core::session_max_minutes(limits), std::nullopt};
  } catch (const std::runtime_error&) {
    return {core::kDefaultSessionMinutes, limits.at("session_max_minutes")};
  }
}

// Whether the grace last begun (kick_pending_time) began after this clock's
// time ran out, with the elapsed minutes worked out as check 2 does. A sync
// that applies the running session clears kick_pending; the grace begun again
// in the next tick is that same grace, and keeps its start, so the overrun
// counts from its first "Time expired" line and can fire while syncs succeed.
// A grace of an earlier clock began before this one ran out.
bool grace_begun_since_time_up(const core::DaemonFields& f, double limit_minutes) {
  return f.kick_pending_time != 0 && f.kick_pending_time >= f.session_start_time &&
         (f.kick_pending_time - f.session_start_time) / 60.0 >= limit_minutes;
}

}  // namespace

SessionSupervisor::SessionSupervisor(core::DaemonState& state, core::EnvLoader& env,
                                     core::BackendApi& backend, core::KickRunner& kicks,
                                     core::Workers& workers, platform::Clock& clock,
                                     core::Logger daemon_log)
    : state_(state),
      env_(env),
      backend_(backend),
      kicks_(kicks),
      workers_(workers),
      clock_(clock),
      log_(std::move(daemon_log)) {}

void SessionSupervisor::supervise_session(const Json& telemetry, std::string& rig_id) {
  const double now = clock_.now();
  const double speed = telemetry_speed(telemetry);
  // Every trigger closes the session, so a tick stops at the first one: one
  // tick never starts two sequences.
  if (check_clock_start(speed, now, rig_id)) return;
  if (check_time_limit(now, rig_id)) return;
  if (check_stop_in_grace(speed, rig_id)) return;
  check_untimed_session(telemetry_on_track(telemetry), rig_id);
}

void SessionSupervisor::on_lap_captured(const std::string& rig_id) {
  const auto claimed = state_.with([](core::DaemonFields& f) -> std::optional<bool> {
    if (!f.kick_pending) return std::nullopt;
    return close_then_claim(f);
  });
  if (!claimed) return;
  core::metrics().kicks[core::KickReason::lap_after_grace].add();
  log_.info("[KICK] Lap completed \u2014 kicking driver after grace period.");
  if (*claimed)
    core::start_kick_or_release(state_, workers_, kicks_, core::KickSequence::advance, rig_id);
}

// Check 1: the clock starts on the first movement; a driver who never moves
// within the start timeout gets the missed-start kick (guarded).
bool SessionSupervisor::check_clock_start(double speed, double now, std::string& rig_id) {
  enum class Step { nothing, moving, missed_start };
  const Step step = state_.with([&](core::DaemonFields& f) {
    if (!f.session_active || f.session_timer_started) return Step::nothing;
    if (speed > kMovingSpeed) return Step::moving;
    const bool timed_out =
        f.session_enter_time > 0 && now - f.session_enter_time > core::kStartTimeoutSeconds;
    return timed_out && claim_and_close(f, core::KickSequence::miss_session) ? Step::missed_start
                                                                             : Step::nothing;
  });
  if (step == Step::moving) start_clock(now, rig_id);
  if (step != Step::missed_start) return false;
  core::metrics().kicks[core::KickReason::missed_start].add();
  log_.warning("Driver failed to start moving within 5 minutes! Kicking to end of queue.");
  core::start_kick_or_release(state_, workers_, kicks_, core::KickSequence::miss_session, rig_id);
  return true;
}

void SessionSupervisor::start_clock(double now, std::string& rig_id) {
  // Read before the clock starts: should the read fail, the session keeps
  // waiting and the next tick starts it, so its "start" event is never lost.
  std::string fresh_rig_id = env_.load_env().value_or("");
  const bool started = state_.with([&](core::DaemonFields& f) {
    if (!f.session_active || f.session_timer_started) return false;
    f.session_timer_started = true;
    f.session_start_time = now;
    return true;
  });
  if (!started) return;
  core::metrics().session_clock_starts.add();
  log_.info("Driver is moving \u2014 session timer started!");
  rig_id = std::move(fresh_rig_id);
  if (rig_id.empty()) return;
  workers_.spawn([&backend = backend_, rig = rig_id] { backend.post_session_event("start", rig); });
}

// Check 2: when the time is up, the finish-lap grace begins, or the driver is
// kicked at once (grace off); a grace of 2 minutes or more ends in a forced
// kick. Both kicks are guarded.
bool SessionSupervisor::check_time_limit(double now, const std::string& rig_id) {
  struct Step {
    enum Kind { nothing, grace_started, immediate_kick, forced_kick } kind = nothing;
    double minutes = 0;
    std::optional<Json> unreadable;
  };
  const Step step = state_.with([&](core::DaemonFields& f) {
    Step out;
    if (!f.session_active || !f.session_timer_started) return out;
    const TimeLimit limit = read_time_limit(f.session_limits);
    out.unreadable = limit.unreadable;
    if (limit.minutes == 0) return out;
    const double elapsed = (now - f.session_start_time) / 60.0;
    if (elapsed < limit.minutes) return out;
    if (!f.kick_pending) {
      if (core::session_grace_enabled(f.session_limits)) {
        f.kick_pending = true;
        if (!grace_begun_since_time_up(f, limit.minutes)) f.kick_pending_time = now;
        out.kind = Step::grace_started;
      } else if (claim_and_close(f, core::KickSequence::advance)) {
        out.kind = Step::immediate_kick;
      }
      out.minutes = elapsed;
      return out;
    }
    out.minutes = (now - f.kick_pending_time) / 60.0;
    if (out.minutes >= kGraceLimitMinutes && claim_and_close(f, core::KickSequence::advance)) {
      out.kind = Step::forced_kick;
    }
    return out;
  });
  warn_unreadable_limit(step.unreadable);
  switch (step.kind) {
    case Step::nothing:
      return false;
    case Step::grace_started:
      log_.info(fmt::format("[SESSION] Time expired ({:.1f} min). Waiting for lap to finish.",
                            step.minutes));
      return false;
    case Step::immediate_kick:
      core::metrics().kicks[core::KickReason::time_up].add();
      log_.info(
          fmt::format("[SESSION] Time expired ({:.1f} min). Kicking immediately.", step.minutes));
      break;
    case Step::forced_kick:
      core::metrics().kicks[core::KickReason::grace_over].add();
      log_.warning(
          fmt::format("Driver ignored grace period for {:.1f} min. Forcing kick.", step.minutes));
      break;
  }
  core::start_kick_or_release(state_, workers_, kicks_, core::KickSequence::advance, rig_id);
  return true;
}

// Check 3: a car slower than 1.0 during the grace ends the session (closing
// trigger), whether or not the session is still marked active.
bool SessionSupervisor::check_stop_in_grace(double speed, const std::string& rig_id) {
  if (!(speed < kMovingSpeed)) return false;
  const auto claimed = state_.with([](core::DaemonFields& f) -> std::optional<bool> {
    if (!f.kick_pending) return std::nullopt;
    return close_then_claim(f);
  });
  if (!claimed) return false;
  core::metrics().kicks[core::KickReason::stopped_in_grace].add();
  log_.info("[KICK] Driver stopped car during grace period. Kicking immediately.");
  if (*claimed)
    core::start_kick_or_release(state_, workers_, kicks_, core::KickSequence::advance, rig_id);
  return true;
}

// Check 4: an untimed session with a running clock ends on the 61st
// consecutive tick off track (closing trigger).
void SessionSupervisor::check_untimed_session(bool on_track, const std::string& rig_id) {
  struct Step {
    bool ended = false;
    bool claimed = false;
    std::optional<Json> unreadable;
  };
  const Step step = state_.with([&](core::DaemonFields& f) {
    Step out;
    if (!f.session_active) return out;
    const TimeLimit limit = read_time_limit(f.session_limits);
    out.unreadable = limit.unreadable;
    if (limit.minutes != 0 || !f.session_timer_started || on_track) {
      f.off_track_ticks = 0;
      return out;
    }
    if (++f.off_track_ticks <= kUntimedOffTrackLimit) return out;
    f.off_track_ticks = 0;
    out.ended = true;
    out.claimed = close_then_claim(f);
    return out;
  });
  warn_unreadable_limit(step.unreadable);
  if (!step.ended) return;
  core::metrics().kicks[core::KickReason::untimed_off_track].add();
  log_.info("[SESSION] Untimed session - driver exited car. Ending session early.");
  if (step.claimed)
    core::start_kick_or_release(state_, workers_, kicks_, core::KickSequence::advance, rig_id);
}

void SessionSupervisor::warn_unreadable_limit(const std::optional<Json>& unreadable) {
  if (!unreadable || unreadable == warned_limit_) return;
  warned_limit_ = unreadable;
  log_.warning(fmt::format(
      "[SESSION] session_max_minutes is not a number ({}); enforcing {:g} minutes instead.",
      unreadable->dump(-1, ' ', true, Json::error_handler_t::replace),
      core::kDefaultSessionMinutes));
}

}  // namespace quorvant::session
