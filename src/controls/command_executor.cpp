/*
 * Runs a named command as a timed sequence of window focus, key presses and state changes, found
 * in a table of member functions. Leaving or entering the track is confirmed by polling the latest
 * snapshot for a limited time. Entering a car then opens a session by rewriting shared state
 * fields in one lock hold; sleeps and input stay outside that lock. A kick claims a shared flag
 * before it is handed on, so a failed start must give the claim back.
 */
#include "controls/command_executor.h"

#include <fmt/format.h>

#include <map>

#include "controls/key_chord_input.h"
#include "controls/session_opening.h"
#include "core/json_truth.h"
#include "core/metrics.h"

namespace quorvant::controls {

namespace {

constexpr double kSettleTime = 0.3;
constexpr double kResetHoldTime = 2.5;
constexpr double kIgnitionHoldTime = 0.4;
constexpr double kStarterHoldTime = 0.1;
// 50 tests, each after 0.2 s, give the car about 10 s to leave the track.
constexpr int kOffTrackTests = 50;
constexpr double kOffTrackPause = 0.2;
// 8 tests, each after 0.25 s, add about 2 s once the click sweep is over.
constexpr int kOnTrackTests = 8;
constexpr double kOnTrackPause = 0.25;

}  // namespace

CommandExecutor::CommandExecutor(SimulatorWindow& window, ControlsContext& controls,
                                 platform::InputSynthesizer& input, core::DaemonState& state,
                                 core::SnapshotStore& snapshots, core::EnvLoader& env_loader,
                                 core::KickRunner& kicks, core::Workers& workers,
                                 platform::Clock& clock, core::Logger daemon_log)
    : window_(window),
      controls_(controls),
      input_(input),
      state_(state),
      snapshots_(snapshots),
      env_loader_(env_loader),
      kicks_(kicks),
      workers_(workers),
      clock_(clock),
      log_(std::move(daemon_log)) {}

void CommandExecutor::execute(const std::string& command, const Json& limits) {
  using Sequence = void (CommandExecutor::*)(const Json&);
  static const std::map<std::string, Sequence, std::less<>> kSequences = {
      {"reset_car", &CommandExecutor::reset_car},
      {"exit_car", &CommandExecutor::exit_car},
      {"enter_car", &CommandExecutor::enter_car},
      {"toggle_ignition", &CommandExecutor::toggle_ignition},
      {"toggle_starter", &CommandExecutor::toggle_starter},
      {"reset_rig", &CommandExecutor::reset_rig},
      {"kick_and_advance", &CommandExecutor::kick_and_advance},
  };
  log_.info(fmt::format("Executing hardware command: {}", command));
  window_.focus_iracing();
  if (auto sequence = kSequences.find(command); sequence != kSequences.end()) {
    (this->*sequence->second)(limits);
  }
}

// A snapshot without the variable counts as off the track: wait_until_off_track then stops at its
// first test, while wait_until_on_track uses up all of its tests.
bool CommandExecutor::check_on_track() const {
  const auto on_track = snapshots_.get_snapshot().raw_value("IsOnTrack");
  return on_track && core::json_truthy(*on_track);
}

KeyChord CommandExecutor::chord_of(BindingAction action) const {
  return controls_.bindings()->chord(action);
}

void CommandExecutor::reset_car(const Json&) {
  press_and_leave_track("Handling Reset Car sequence natively...", BindingAction::reset_car);
}

void CommandExecutor::exit_car(const Json&) {
  // Escape whatever the bindings say: it is the simulator's fixed way out.
  press_and_leave_track("Handling Exit Car sequence (Explicit escape)...", std::nullopt);
}

void CommandExecutor::press_and_leave_track(std::string_view announcement,
                                            std::optional<BindingAction> action) {
  log_.info(announcement);
  clock_.sleep(kSettleTime);
  const KeyChord chord = action ? chord_of(*action) : KeyChord{"escape"};
  // Another window may have come forward since execute made its focus attempt, so focus is taken
  // again and given time to settle before the keys go down.
  window_.focus_iracing();
  clock_.sleep(kSettleTime);
  window_.press_keys(chord, kResetHoldTime);
  wait_until_off_track();
}

void CommandExecutor::wait_until_off_track() {
  for (int test = 0; test < kOffTrackTests; ++test) {
    clock_.sleep(kOffTrackPause);
    if (!check_on_track()) return;
  }
}

void CommandExecutor::wait_until_on_track() {
  for (int test = 0; test < kOnTrackTests; ++test) {
    clock_.sleep(kOnTrackPause);
    if (check_on_track()) return;
  }
}

// The start time serves twice: it marks the command as running in the shared state, and it later
// lets open_session tell a clock started during the sweep from an older one. The session opens
// even when the wait ran out.
void CommandExecutor::enter_car(const Json& limits) {
  log_.info("Entering Car from Garage...");
  const double started = clock_.now();
  state_.with([&](core::DaemonFields& f) { f.command_active = started; });
  window_.focus_iracing();
  window_.enter_car_mouse([this] { return check_on_track(); });
  wait_until_on_track();
  state_.with([](core::DaemonFields& f) { f.command_active = 0; });
  open_session(limits, started);
}

void CommandExecutor::open_session(const Json& limits, double command_started) {
  // Derived whole before the state is touched, so a bad value can never
  // leave the session half-set.
  DerivedLimits derived = derive_session_limits(limits);
  for (const auto& warning : derived.warnings) log_.warning(warning);
  // Built before the state step, which moves the record away; the log call itself waits until the
  // lock is released.
  const std::string message = session_active_message(derived.record);
  const double entered = clock_.now();
  core::metrics().sessions_opened.add();
  state_.with([&](core::DaemonFields& f) {
    // A session already open (restored by a sync) may have had its clock
    // started by the car moving during the sweep: that clock, and the "start"
    // event sent with it, belong to this driver, so it keeps running instead
    // of starting again with a second "start".
    const bool started_meanwhile =
        f.session_active && f.session_timer_started && f.session_start_time >= command_started;
    // The test above must read the old flags before they are overwritten here. For a command begun
    // at 1000, a running clock started at 1004 is kept, but one started at 990 has its flag
    // dropped.
    f.session_active = true;
    f.session_timer_started = started_meanwhile;
    f.session_enter_time = entered;
    f.kick_pending = false;
    f.session_limits = std::move(derived.record);
    // Lap counting starts afresh for this driver; global_personal_best is left alone and so
    // outlasts the session.
    f.session_laps_completed = 0;
    f.best_session_lap = 0;
    f.pending_lap_capture = std::nullopt;
    f.pending_lap_wait = 0;
    f.prev_last_lap_time = 0;
  });
  log_.info(message);
}

// Relies on the focus attempt execute has just made; there is no further focus or pause here.
void CommandExecutor::toggle_ignition(const Json&) {
  window_.press_keys(chord_of(BindingAction::ignition), kIgnitionHoldTime);
}

void CommandExecutor::toggle_starter(const Json&) {
  window_.press_keys(chord_of(BindingAction::starter), kStarterHoldTime);
}

void CommandExecutor::reset_rig(const Json&) {
  log_.info("Handling Manual Rig Reset...");
  // The session is closed in one step before the pause and the long key hold, so other threads do
  // not see it active meanwhile. Limits and lap counts stay until the next open_session.
  state_.with([](core::DaemonFields& f) {
    f.session_active = false;
    f.session_timer_started = false;
    f.kick_pending = false;
  });
  window_.focus_iracing();
  clock_.sleep(kSettleTime);
  hold_keys_directly(chord_of(BindingAction::reset_car), kResetHoldTime);
}

void CommandExecutor::hold_keys_directly(const KeyChord& chord, double hold_time) {
  hold_chord(input_, clock_, chord, hold_time,
             [this](const std::string& key, bool key_down, const std::exception& error) {
               log_.error(fmt::format("{} error {}: {}", key_down ? "Keydown" : "Keyup", key,
                                      error.what()));
             });
}

void CommandExecutor::kick_and_advance(const Json&) {
  log_.info("Remote Kick Request Received. Firing kick_and_advance sequence.");
  // Test and claim happen under one lock hold, so of two simultaneous requests only one goes on
  // and is counted.
  if (!state_.try_claim_kick()) {
    log_.info("Kick already in progress, ignoring remote request.");
    return;
  }
  core::metrics().kicks[core::KickReason::command].add();
  try {
    // The rig id is an argument, so it is read before start_kick_or_release is entered; a failure
    // there has to release the claim itself. The catch below only logs.
    core::start_kick_or_release(state_, workers_, kicks_, core::KickSequence::advance,
                                rig_id_or_release());
  } catch (const std::exception& error) {
    log_.error(fmt::format("Remote kick not started: {}", error.what()));
  }
}

std::string CommandExecutor::rig_id_or_release() {
  try {
    return env_loader_.load_env().value_or("");
  } catch (...) {
    // No sequence runs, so nobody else would ever clear the claim.
    core::release_kick_claim(state_, core::KickSequence::advance);
    // Rethrown so that kick_and_advance logs the cause and no kick is started.
    throw;
  }
}

}  // namespace quorvant::controls
