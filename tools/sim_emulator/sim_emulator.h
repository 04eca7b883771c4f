#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/stop_signal.h"
#include "sim_emulator/car.h"
#include "sim_emulator/presence_signals.h"
#include "sim_emulator/sim_options.h"
#include "sim_emulator/simulator_window.h"
#include "sim_emulator/telemetry_publisher.h"

namespace quorvant::sim_emulator {

// The emulated simulator: its window, its telemetry memory and the car, run
// at 60 ticks a second. It can quit and come back while the process runs.
class SimEmulator {
 public:
  SimEmulator(SimOptions options, std::function<void(const std::string&)> log);

  // Runs until `stop` is raised; acts on the operator's presence requests.
  // Throws when the window or the memory cannot be made.
  void run(platform::StopSignal& stop, std::atomic<PresenceRequest>& presence);

 private:
  double seconds() const;
  void arrive();
  void leave();
  void take_input(double now);
  void draw();

  SimOptions options_;
  std::function<void(const std::string&)> log_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  double arrived_at_ = 0.0;
  int tick_ = 0;
  std::string last_input_ = "none yet";
  std::optional<SimulatorWindow> window_;
  std::optional<TelemetryPublisher> memory_;
  std::optional<Car> car_;
};

}  // namespace quorvant::sim_emulator
