/*
 * Builds the simulated car's data, drives the session parts through ticks and worker runs, and
 * spells out the traces that kick sequences are expected to leave. A tick stores a snapshot,
 * captures laps and then supervises the session; work queued on the way waits for run_workers.
 * Both end by noting the phase, so the trace shows state changes among the logs and calls.
 * CoastingCar hooks into the rig's commands and clock to change the stored snapshot while a
 * sequence runs.
 */
#include "session_rig.h"

#include <algorithm>

using namespace quorvant;
using namespace quorvant::core;

Json telemetry_of(const Car& car) {
  return Json{{"speed", car.speed},           {"is_on_track", car.on_track},
              {"live_lap_num", car.lap},      {"track_name", "Spa-Francorchamps"},
              {"track_layout", "Grand Prix"}, {"car_name", "Mazda MX-5"}};
}

Snapshot snapshot_of(const Car& car) {
  return Snapshot{std::make_shared<const Json>(telemetry_of(car)),
                  std::make_shared<const JsonRawVariableMap>(
                      Json{{"Speed", car.speed}, {"LapLastLapTime", car.last_lap_time}})};
}

// An inactive session is "none" even if its timer flag is still set. The suffixes are independent
// of that, so "none+grace" and "running+grace+kick" can both occur.
std::string phase_of(const DaemonFields& f) {
  std::string phase = !f.session_active ? "none" : !f.session_timer_started ? "waiting" : "running";
  if (f.kick_pending) phase += "+grace";
  if (f.kick_in_progress) phase += f.missed_session_in_progress ? "+missed-kick" : "+kick";
  return phase;
}

std::string info(const std::string& message) {
  return "INFO:Plexaro-Daemon:" + message;
}
std::string warning(const std::string& message) {
  return "WARNING:Plexaro-Daemon:" + message;
}

Trace advance_steps(const std::string& rig_id, int half_second_pauses) {
  Trace steps = {
      info("[KICK] Starting kick sequence. Toggling ignition to force coasting..."),
      "command:toggle_ignition",
      "sleep:1",
  };
  // One pause for each further look at the speed. From 20 m/s the car is at 12 after the first
  // second, then at 8, 4 and 0, which makes three pauses.
  steps.insert(steps.end(), half_second_pauses, "sleep:0.5");
  const Trace rest = {
      info("[KICK] Car is stopped or off track. Safe to exit completely."),
      "command:exit_car",
      "sleep:3",
      info("[KICK] Car exited to Garage. Now ending session and advancing queue."),
      "backend:event:end:" + rig_id,
      "backend:advance:" + rig_id,
      "sync:" + rig_id + ":forced",
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

// Unlike the advance sequence, this one has no wait for the car to stop and no log lines.
Trace miss_session_steps(const std::string& rig_id) {
  return {"command:toggle_ignition",  "sleep:1",
          "command:exit_car",         "sleep:3",
          "backend:missed:" + rig_id, "sync:" + rig_id + ":forced"};
}

Trace around_advance(Trace head, const std::string& rig_id, const Trace& tail,
                     int half_second_pauses) {
  const Trace steps = advance_steps(rig_id, half_second_pauses);
  head.insert(head.end(), steps.begin(), steps.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Real and recording versions exist in every rig; the flags only choose which one is referenced.
// The cast to the base gives both branches of the conditional a common type, so it yields a
// reference to the member.
SessionRig::SessionRig(bool real_kicks, bool real_sync)
    : sequences(state, snapshots, commands, backend,
                real_sync ? static_cast<SessionSyncer&>(session_sync) : syncer, clock, log),
      supervisor(state, env_loader, backend,
                 real_kicks ? static_cast<KickRunner&>(sequences) : recorded_kicks, workers, clock,
                 log) {}

void SessionRig::store(const Car& car) {
  snapshots.set_snapshot(snapshot_of(car));
}

void SessionRig::tick(const Car& car) {
  store(car);
  const Snapshot snapshot = snapshots.get_snapshot();
  std::string rig_id = env_loader.load_env().value_or("");
  // Laps come first, so the supervisor sees a lap completed in this same tick.
  lap_capture.capture_laps(*snapshot.telemetry, *snapshot.raw, rig_id, last_seen_lap);
  supervisor.supervise_session(*snapshot.telemetry, rig_id);
  note_phase();
}

void SessionRig::ticks(int count, const Car& car, double spacing) {
  for (int i = 0; i < count; ++i) {
    // Time moves only between ticks and stays at the last one: 40 ticks at 0.05 s take 1.95 s, so
    // callers advance the clock themselves before the next tick.
    if (i > 0) clock.advance(spacing);
    tick(car);
  }
}

void SessionRig::run_workers() {
  workers.run_all();
  note_phase();
}

// kick_in_progress and last_seen_lap are left alone. A caller that reuses the rig after a kick
// must release the claim itself.
void SessionRig::open_session(Json limits) {
  const double now = clock.now();
  state.with([&](DaemonFields& f) {
    f.session_active = true;
    f.session_timer_started = false;
    f.session_enter_time = now;
    f.kick_pending = false;
    f.session_limits = std::move(limits);
    f.session_laps_completed = 0;
    f.best_session_lap = 0;
    f.pending_lap_capture.reset();
    f.pending_lap_wait = 0;
    f.prev_last_lap_time = 0;
  });
  note_phase();
}

void SessionRig::set_rig_id(const std::string& rig_id) {
  env.set("RIG_ID", rig_id);
}

void SessionRig::note_phase() {
  const std::string phase = phase_of(state.read());
  // Clearing the trace does not reset the remembered phase, so an unchanged phase is not written
  // again afterwards.
  if (phase == last_phase_) return;
  last_phase_ = phase;
  trace.add("phase:" + phase);
}

// Both hooks hold a pointer to this object, so it must stay alive and in place while the rig runs
// commands or sleeps.
CoastingCar::CoastingCar(SessionRig& rig, double speed) : rig_(rig), speed_(speed) {
  rig.commands.on_execute = [this](const std::string& command, const Json&) {
    if (command == "toggle_ignition") ignition_off_at_ = rig_.clock.now();
    if (command == "exit_car") {
      // Stops the sleep hook from putting the car back on track during the sleeps that follow the
      // exit.
      on_track_ = false;
      rig_.store(Car{0, false});
    }
  };
  rig.clock.on_sleep = [this](double now) {
    // Zero means the ignition has not been switched off yet; the rig's clock starts far above it.
    if (ignition_off_at_ == 0 || !on_track_) return;
    rig_.store(Car{std::max(0.0, speed_ - 8 * (now - ignition_off_at_)), true});
  };
}
