/*
 * Turns one telemetry tick into at most one completed lap. Under the state lock,
 * core::step_lap_time decides whether a lap has received its time, and the lap is then judged and
 * counted in the shared fields. The pending wait lives in those fields from tick to tick, while
 * the caller keeps the last seen lap number. Logging, posting and the call to the supervisor
 * follow once the lock is released, working from copies.
 */
#include "session/lap_capture.h"

#include <fmt/format.h>

#include <cmath>

#include "core/metrics.h"

namespace quorvant::session {

namespace {

// "live_lap_num": 0 when absent or not a number.
std::int64_t read_lap_number(const Json& telemetry) {
  if (!telemetry.is_object()) return 0;
  auto it = telemetry.find("live_lap_num");
  if (it == telemetry.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double lap = it->get<double>();
    // Casting NaN or an infinity to an integer is undefined, so both read as 0. A fraction is cut
    // off: 7.9 reads as 7.
    return std::isfinite(lap) ? static_cast<std::int64_t>(lap) : 0;
  }
  return 0;
}

// `LapLastLapTime` in seconds: absent, null and anything not a number read as 0.
double read_last_lap_time(const core::RawVariableMap& raw) {
  const auto time = raw.get("LapLastLapTime");
  return time && time->is_number() ? time->get<double>() : 0.0;
}

// Counts lap `lap_number`, timed `lap_time`, in `f` and returns it.
CompletedLap capture_lap(core::DaemonFields& f, std::int64_t lap_number, double lap_time,
                         const LapPlace& place, double now) {
  CompletedLap lap;
  lap.lap_time = lap_time;
  lap.lap_number = lap_number;
  lap.session_lap_count = ++f.session_laps_completed;

  // The target has to be taken before best_session_lap moves below; otherwise a new session best
  // would be judged against its own time.
  lap.target_time = lap_target_time(f.global_personal_best, f.best_session_lap);
  lap.verdict = judge_lap(lap_time, lap.target_time);
  // The session best moves on its own rule: a lap may beat it without
  // beating the personal best.
  if (!(f.best_session_lap > 0) || lap_time < f.best_session_lap) f.best_session_lap = lap_time;

  lap.place = place;
  lap.timestamp = now;
  // Comes last because the record is built from the finished lap, place and timestamp included.
  f.last_lap_completed = lap_record(lap);
  return lap;
}

}  // namespace

// What one tick hands out of the state lock, held by value so that it can be read after the
// release.
struct LapCapture::TickOutcome {
  std::optional<CompletedLap> captured;
  std::optional<std::int64_t> given_up_lap;
};

LapCapture::LapCapture(core::DaemonState& state, core::BackendApi& backend,
                       SessionSupervisor& supervisor, core::Workers& workers,
                       platform::Clock& clock, core::Logger daemon_log)
    : state_(state),
      backend_(backend),
      supervisor_(supervisor),
      workers_(workers),
      clock_(clock),
      log_(std::move(daemon_log)) {}

void LapCapture::capture_laps(const Json& telemetry, const core::RawVariableMap& raw,
                              const std::string& rig_id,
                              std::optional<std::int64_t>& last_seen_lap) {
  const std::int64_t lap_number = read_lap_number(telemetry);
  const double last_lap_time = read_last_lap_time(raw);
  const LapPlace place = lap_place(telemetry);
  const TickOutcome outcome =
      advance_capture(lap_number, last_lap_time, last_seen_lap, place, clock_.now());
  // Set only after the step, which needs the number of the tick before to see a rise. A tick
  // without a readable lap number stores 0.
  last_seen_lap = lap_number;

  if (outcome.given_up_lap) {
    log_.warning(fmt::format("LapLastLapTime did not update after {} ticks, skipping lap {}",
                             core::kLapWaitBound, *outcome.given_up_lap));
  }
  if (outcome.captured) publish(*outcome.captured, rig_id);
}

// The pending capture and the lap rise, in one hold of the state lock so that
// an enter_car reset never lands between them.
LapCapture::TickOutcome LapCapture::advance_capture(
    std::int64_t lap_number, double last_lap_time, const std::optional<std::int64_t>& last_seen_lap,
    const LapPlace& place, double now) {
  return state_.with([&](core::DaemonFields& f) {
    // The step works on this copy, and the three assignments after it write the result back on
    // every tick, lap or not. Without them the wait would never count up to its bound.
    core::LapTimeWatch watch{f.pending_lap_capture, f.pending_lap_wait, f.prev_last_lap_time};
    const core::LapTimeStep step =
        core::step_lap_time(watch, lap_number, last_lap_time, last_seen_lap);
    f.pending_lap_capture = watch.pending_lap;
    f.pending_lap_wait = watch.waited;
    f.prev_last_lap_time = watch.time_at_rise;
    TickOutcome outcome;
    if (step.timed_lap) {
      // Place and time are those of the tick on which the lap time was accepted, which can be
      // later than the tick on which the lap number rose.
      outcome.captured = capture_lap(f, *step.timed_lap, step.lap_time, place, now);
    }
    outcome.given_up_lap = step.given_up_lap;
    return outcome;
  });
}

void LapCapture::publish(const CompletedLap& lap, const std::string& rig_id) {
  core::metrics().laps_captured.add();
  log_.info(lap_completed_line(lap.lap_number, lap.lap_time, lap.verdict));
  // Without a rig id the lap is still counted, logged and reported to the supervisor; only the
  // post is left out.
  if (!rig_id.empty()) {
    // The worker may run after this call has returned, so the rig id is copied and the payload
    // built here. The backend is held by reference and must outlive the worker.
    workers_.spawn([&backend = backend_, rig_id, payload = lap_payload(lap)] {
      backend.post_lap(rig_id, payload);
    });
  }
  supervisor_.on_lap_captured(rig_id);
}

}  // namespace quorvant::session
