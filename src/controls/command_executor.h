#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controls/controls.h"
#include "controls/simulator_window.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/hardware_commands.h"
#include "core/kick_runner.h"
#include "core/logging.h"
#include "core/snapshot.h"
#include "core/workers.h"
#include "platform/clock.h"
#include "platform/input_synthesizer.h"

namespace quorvant::controls {

// Runs the hardware commands: "reset_car", "exit_car", "enter_car",
// "toggle_ignition", "toggle_starter", "reset_rig" and "kick_and_advance".
// Every command starts with its log line and one focus attempt; a name
// outside the table does nothing more. Commands run on their caller's thread
// and are not serialised. Logs through "Plexaro-Daemon".
class CommandExecutor final : public core::HardwareCommands {
 public:
  CommandExecutor(SimulatorWindow& window, ControlsContext& controls,
                  platform::InputSynthesizer& input, core::DaemonState& state,
                  core::SnapshotStore& snapshots, core::EnvLoader& env_loader,
                  core::KickRunner& kicks, core::Workers& workers, platform::Clock& clock,
                  core::Logger daemon_log);

  void execute(const std::string& command, const Json& limits = nullptr) override;

  // Whether the latest snapshot's raw variable map holds a true "IsOnTrack".
  bool check_on_track() const;

 private:
  void reset_car(const Json& limits);
  void exit_car(const Json& limits);
  void enter_car(const Json& limits);
  void toggle_ignition(const Json& limits);
  void toggle_starter(const Json& limits);
  void reset_rig(const Json& limits);
  void kick_and_advance(const Json& limits);
  // The rig id for a claimed kick; a failed read gives the claim back.
  std::string rig_id_or_release();

  // reset_car and exit_car: the chord of `action` (escape without one) held
  // 2.5 s, then the wait for the car to leave the track.
  void press_and_leave_track(std::string_view announcement, std::optional<BindingAction> action);
  void wait_until_off_track();
  void wait_until_on_track();
  // Opens the session of an "enter_car" that began at `command_started`.
  void open_session(const Json& limits, double command_started);
  // reset_rig's chord by direct key down and key up; every key is released.
  void hold_keys_directly(const KeyChord& chord, double hold_time);
  KeyChord chord_of(BindingAction action) const;

  SimulatorWindow& window_;
  ControlsContext& controls_;
  platform::InputSynthesizer& input_;
  core::DaemonState& state_;
  core::SnapshotStore& snapshots_;
  core::EnvLoader& env_loader_;
  core::KickRunner& kicks_;
  core::Workers& workers_;
  platform::Clock& clock_;
  core::Logger log_;
};

}  // namespace quorvant::controls
