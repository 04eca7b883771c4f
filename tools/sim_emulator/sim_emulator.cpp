/*
 * Runs the emulator's main loop, which ties the window, the car and the telemetry memory together.
 * Each tick takes the operator's latest request, moves the car on, applies the waiting input,
 * publishes a frame and now and then redraws. The three parts are created together in arrive() and
 * dropped together in leave(), so whether memory_ holds a value tells if the simulator is present.
 * While it is away the loop keeps ticking and only watches for requests.
 */
#include "sim_emulator/sim_emulator.h"

#include <fmt/format.h>

#include "sim_emulator/session_info.h"
#include "sim_emulator/telemetry_frame.h"

namespace quorvant::sim_emulator {

namespace {

constexpr char kWindowTitle[] = "iRacing.com Simulator";
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 640;
constexpr double kTick = 1.0 / 60.0;
// 60 ticks a second divided by 12 gives five redraws a second.
constexpr int kTicksPerDraw = 12;

std::string lap_time_text(double seconds) {
  return seconds > 0.0 ? fmt::format("{:.3f}s", seconds) : "-";
}

}  // namespace

SimEmulator::SimEmulator(SimOptions options, std::function<void(const std::string&)> log)
    : options_(std::move(options)), log_(std::move(log)) {}

double SimEmulator::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void SimEmulator::run(platform::StopSignal& stop, std::atomic<PresenceRequest>& presence) {
  arrive();
  double next = seconds();
  while (!stop.raised()) {
    // Reading and clearing in one atomic step means a signal arriving in between is not lost.
    const PresenceRequest request = presence.exchange(PresenceRequest::none);
    if (request == PresenceRequest::quit && memory_) leave();
    if (request == PresenceRequest::come_back && !memory_) arrive();

    const double now = seconds();
    if (memory_) {
      // The car moves up to now before input is applied, so a click or key affects only the time
      // after it, and the frame published below already shows the result.
      if (auto event = car_->advance(now)) log_(*event);
      take_input(now);
      memory_->publish(telemetry_frame(car_->state(), ++tick_, now - arrived_at_));
      if (tick_ % kTicksPerDraw == 0) draw();
    }
    // Counting from the planned time, not the actual one, keeps small delays from adding up: a
    // late tick is followed by a shorter wait.
    next += kTick;
    const double wait = next - seconds();
    if (wait < -1.0) next = seconds();  // fell far behind (a stopped process): no burst
    stop.wait_for(std::max(0.0, wait));
  }
  if (memory_) leave();
}

void SimEmulator::arrive() {
  window_.emplace(kWindowTitle, kWindowWidth, kWindowHeight);
  memory_.emplace(options_.memory_file, session_info_yaml(options_.session));
  // A fresh car means laps, best time and held keys start over on each return.
  car_.emplace(options_.car);
  arrived_at_ = seconds();
  tick_ = 0;
  log_(
      fmt::format("Simulator running: publishing telemetry to {}; window \"{}\"; car in the garage",
                  options_.memory_file, kWindowTitle));
  draw();
}

void SimEmulator::leave() {
  // The telemetry goes first, so it is never left published without its window.
  memory_.reset();
  window_.reset();
  car_.reset();
  log_("Simulator quit: telemetry memory removed, window closed");
}

void SimEmulator::take_input(double now) {
  for (const WindowInput& input : window_->take_input()) {
    std::string line;
    switch (input.kind) {
      case WindowInput::Kind::key_down:
        line = car_->key_down(input.key, now);
        break;
      case WindowInput::Kind::key_up:
        line = car_->key_up(input.key);
        break;
      case WindowInput::Kind::click:
        // The current width is passed so the button's centre follows a resized window.
        line = car_->click(input.x, input.y, window_->width());
        break;
    }
    if (line.empty()) continue;  // a held key repeating
    last_input_ = line;
    log_(line);
  }
}

void SimEmulator::draw() {
  const CarState& car = car_->state();
  const SessionDescription& session = options_.session;
  std::vector<std::string> lines{fmt::format("Rig emulator - {} ({}) - {} - driver {}",
                                             session.track, session.layout, session.car,
                                             session.driver)};
  if (car.on_track) {
    // Metres per second times 3.6 gives km/h, so 45 shows as 162.
    lines.push_back(fmt::format("ON TRACK  lap {}  {:.0f} km/h  engine {}  lap time {:.1f}s",
                                car.lap, car.speed * 3.6, car.engine_on ? "on" : "OFF",
                                car.current_lap_time));
  } else {
    lines.push_back("IN THE GARAGE - click DRIVE to get in the car");
  }
  lines.push_back(fmt::format("laps {}  last {}  best {}", car.laps_completed,
                              lap_time_text(car.last_lap_time), lap_time_text(car.best_lap_time)));
  lines.push_back("last input: " + last_input_);
  window_->draw(lines, !car.on_track);
}

}  // namespace quorvant::sim_emulator
