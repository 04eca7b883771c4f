#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quorvant::sim_emulator {

// How the emulated car drives.
struct CarSettings {
  double lap_seconds = 20.0;     // a flying lap at cruising speed
  double cruise_speed = 45.0;    // metres per second
  double acceleration = 12.0;    // metres per second squared, engine on
  double coast_decel = 12.0;     // metres per second squared, engine off
  double lap_time_delay = 0.25;  // the last-lap time shows this long after the line
  double exit_hold = 2.0;        // Escape held this long takes the car to the garage
  bool never_moves = false;      // the driver sits on track and never drives off
  std::string ignition_key = "i";
};

// What the car shows; the telemetry frame is built from it.
struct CarState {
  bool on_track = false;
  bool engine_on = false;
  double speed = 0.0;         // metres per second
  double lap_distance = 0.0;  // metres into the current lap
  double lap_length = 0.0;    // metres
  int lap = 1;                // rises when the car crosses the line
  int laps_completed = 0;
  double current_lap_time = 0.0;  // seconds since the line (0 in the garage)
  double last_lap_time = -1.0;    // published a little after the line; -1 until a lap
  double best_lap_time = -1.0;
  double fuel = 60.0;     // litres
  double throttle = 0.0;  // 0..1
  double brake = 0.0;     // 0..1
};

// A driver's car that reacts to the rig's input the way the simulator does:
// a click on the "drive" button band puts it on track, the ignition key cuts
// or restores the engine, Escape held about two seconds returns it to the
// garage. Time is given in seconds of any monotonic clock; the caller moves
// the car on with advance() before it applies the input of that moment.
class Car {
 public:
  explicit Car(CarSettings settings);

  // A left click at window coordinates (x, y) in a window `width` pixels wide.
  // Returns what it did, for the emulator's log.
  std::string click(int x, int y, int width);

  // A key event by its lower-case name ("i", "escape", ...), for the log; a
  // key down of a key already held (the key repeating) does nothing and
  // returns "".
  std::string key_down(std::string_view key, double now);
  std::string key_up(std::string_view key);

  // Moves the car on to `now`. Returns a line for the log when something
  // happened (a lap, the garage), else nothing.
  std::optional<std::string> advance(double now);

  const CarState& state() const { return state_; }

 private:
  void enter_track();
  void go_to_garage();
  double target_speed() const;
  void drive(double dt);
  std::optional<std::string> cross_line(double now);

  CarSettings settings_;
  CarState state_;
  double last_time_ = 0.0;
  bool started_ = false;
  std::set<std::string, std::less<>> held_keys_;
  std::optional<double> escape_down_since_;
  std::optional<double> pending_lap_time_;
  double pending_lap_due_ = 0.0;
};

}  // namespace quorvant::sim_emulator
