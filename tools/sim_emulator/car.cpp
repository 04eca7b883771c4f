/*
 * Simulates one car from mouse clicks, key events and the passing of time, with no real physics.
 * The caller gives each moment to advance(), which publishes a due lap time, then handles a held
 * Escape, then moves the car and checks the line. Input methods mostly flip flags in the shared
 * state, whose effect on speed and distance appears at the next advance(). Lap counters and the
 * best time live as long as the object and survive trips to the garage.
 */
#include "sim_emulator/car.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorvant::sim_emulator {

namespace {

// The "drive" button: the band below the window's top edge that the rig's
// enter-car click cycles aim at, around the window's centre line.
constexpr int kButtonTop = 95;
constexpr int kButtonBottom = 125;
constexpr int kButtonHalfWidth = 20;

constexpr double kFullTank = 60.0;
// With the default settings a lap is 45 * 20 = 900 m, so it burns 900 * 0.0004 = 0.36 litres.
constexpr double kFuelPerMetre = 0.0004;

}  // namespace

Car::Car(CarSettings settings) : settings_(std::move(settings)) {
  // The length follows from the settings, so a lap at exactly cruising speed takes lap_seconds; a
  // standing start takes longer.
  state_.lap_length = settings_.cruise_speed * settings_.lap_seconds;
  state_.fuel = kFullTank;
}

std::string Car::click(int x, int y, int width) {
  // Both limits are inclusive: in a window 1024 wide, x from 492 to 532 hits.
  const bool on_button =
      y >= kButtonTop && y <= kButtonBottom && std::abs(x - width / 2) <= kButtonHalfWidth;
  if (!on_button) return fmt::format("click at {},{}: nothing there", x, y);
  if (state_.on_track) return fmt::format("click at {},{}: already on track", x, y);
  enter_track();
  return fmt::format("click at {},{}: drive button, car on track", x, y);
}

std::string Car::key_down(std::string_view key, double now) {
  // A key held down repeats; only the first press counts.
  if (!held_keys_.emplace(key).second) return "";
  if (key == settings_.ignition_key) {
    if (!state_.on_track) return fmt::format("key down {}: no car", key);
    state_.engine_on = !state_.engine_on;
    return fmt::format("key down {}: engine {}", key, state_.engine_on ? "on" : "off, coasting");
  }
  if (key == "escape") escape_down_since_ = now;
  return fmt::format("key down {}", key);
}

std::string Car::key_up(std::string_view key) {
  held_keys_.erase(std::string(key));
  if (key == "escape") escape_down_since_.reset();
  return fmt::format("key up {}", key);
}

std::optional<std::string> Car::advance(double now) {
  // The first call only sets the time base, so dt is 0 and the car doesn't jump by the clock's
  // starting value.
  if (!started_) {
    started_ = true;
    last_time_ = now;
  }
  const double dt = std::max(0.0, now - last_time_);
  last_time_ = now;

  std::optional<std::string> event;
  // Checked whether or not the car is on track, so a lap finished just before returning to the
  // garage still gets its time published.
  if (pending_lap_time_ && now >= pending_lap_due_) {
    state_.last_lap_time = *pending_lap_time_;
    pending_lap_time_.reset();
  }
  if (escape_down_since_ && state_.on_track && now - *escape_down_since_ >= settings_.exit_hold) {
    go_to_garage();
    event = "escape held: car back in the garage";
  }
  if (state_.on_track) {
    drive(dt);
    if (state_.lap_distance >= state_.lap_length) event = cross_line(now);
  }
  return event;
}

void Car::enter_track() {
  state_.on_track = true;
  state_.engine_on = true;
  state_.speed = 0.0;
  state_.lap_distance = 0.0;
  state_.current_lap_time = 0.0;
  state_.fuel = kFullTank;
}

void Car::go_to_garage() {
  state_.on_track = false;
  state_.engine_on = false;
  state_.speed = 0.0;
  state_.lap_distance = 0.0;
  state_.current_lap_time = 0.0;
  state_.throttle = 0.0;
  state_.brake = 0.0;
}

// Each lap is driven a little faster or slower than the last, so no two
// consecutive lap times are the same.
double Car::target_speed() const {
  if (settings_.never_moves || !state_.engine_on) return 0.0;
  // The step runs through 0, 2, -1, 1, -2 for laps 1 to 5 and then repeats: 45.0, 45.9, 44.55,
  // 45.45 and 44.1 m/s at the default cruise speed.
  const int step = (state_.lap * 7) % 5 - 2;
  return settings_.cruise_speed * (1.0 + 0.01 * step);
}

void Car::drive(double dt) {
  const double target = target_speed();
  if (state_.engine_on && state_.speed < target) {
    state_.speed = std::min(target, state_.speed + settings_.acceleration * dt);
    state_.throttle = 1.0;
    state_.brake = 0.0;
  } else if (!state_.engine_on) {
    state_.speed = std::max(0.0, state_.speed - settings_.coast_decel * dt);
    state_.throttle = 0.0;
  } else {
    // Reached at or above the target, as when a new lap has a lower one; the speed eases down to
    // it.
    state_.speed = std::max(target, state_.speed - settings_.coast_decel * dt);
    state_.throttle = target > 0.0 ? 0.8 : 0.0;
  }
  const double metres = state_.speed * dt;
  state_.lap_distance += metres;
  state_.fuel = std::max(0.0, state_.fuel - metres * kFuelPerMetre);
  // The lap clock waits for the first movement after entering, then keeps running even if the car
  // stops.
  if (state_.speed > 0.0 || state_.current_lap_time > 0.0) state_.current_lap_time += dt;
}

std::optional<std::string> Car::cross_line(double now) {
  // The part of the last step driven past the line belongs to the new lap.
  const double over =
      state_.speed > 0.0 ? (state_.lap_distance - state_.lap_length) / state_.speed : 0.0;
  // At 45 m/s and 0.45 m past the line, 0.01 s is taken off this lap and starts the next one.
  const double lap_time = state_.current_lap_time - over;
  state_.lap_distance -= state_.lap_length;
  state_.current_lap_time = over;
  state_.lap += 1;
  state_.laps_completed += 1;
  if (state_.best_lap_time <= 0.0 || lap_time < state_.best_lap_time)
    state_.best_lap_time = lap_time;
  pending_lap_time_ = lap_time;
  pending_lap_due_ = now + settings_.lap_time_delay;
  return fmt::format("lap {} completed in {:.3f}s", state_.lap - 1, lap_time);
}

}  // namespace quorvant::sim_emulator
