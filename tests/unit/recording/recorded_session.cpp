/*
 * Plays a scripted drive into a telemetry image and returns a capture for each frame. Every frame
 * sets its values, publishes the tick and freezes, in that order, so the capture holds what was
 * just written.
 */
#include "recorded_session.h"

namespace quorvant::testing {

namespace {

std::vector<platform::TelemetryVariableSpec> variables() {
  using platform::TelemetryValueType;
  return {
      {"SessionTime", TelemetryValueType::float64, 1, "s"},
      {"Lap", TelemetryValueType::integer},
      {"LapLastLapTime", TelemetryValueType::float32, 1, "s"},
      {"Speed", TelemetryValueType::float32, 1, "m/s"},
      {"CarIdxLapDistPct", TelemetryValueType::float32, 8, "%"},
  };
}

}  // namespace

// The simulator is built on the image's memory, so `image_` must stay declared before it. The
// freeze at the end lets layout() work before any frame() call.
DrivenSession::DrivenSession() : image_(variables()), simulator_(image_.memory()) {
  image_.writer().set_connected(true);
  new_session_info("WeekendInfo:\n TrackName: testtrack\n");
  image_.writer().publish_tick();
  simulator_.freeze();
}

void DrivenSession::new_session_info(const std::string& yaml) {
  image_.writer().publish_session_info(yaml);
}

platform::TelemetryCapture DrivenSession::frame(int i) {
  auto& writer = image_.writer();
  const int lap = i / 60 + 1;
  writer.set_value("SessionTime", i * 0.05);
  writer.set_value("Lap", lap);
  // The time of the lap before comes in the third frame of the next, as the
  // simulator publishes it.
  const int timed = i % 60 >= 3 ? lap - 1 : lap - 2;
  // Frame 62 is in lap 2 with `timed` 0, so it shows 0.0; frame 63 has `timed` 1 and shows 3.02.
  writer.set_value("LapLastLapTime", timed > 0 ? 3.0 + (timed + 1) * 0.01 : 0.0);
  writer.set_value("Speed", 40.0 + (i % 7));
  for (int car = 0; car < 8; ++car) writer.set_element("CarIdxLapDistPct", car, (i % 60) / 60.0);
  writer.publish_tick();
  simulator_.freeze();
  return simulator_.capture();
}

recording::VariableLayout DrivenSession::layout() const {
  const auto capture = simulator_.capture();
  const auto& bytes = *capture.layout;
  return {bytes.version, bytes.tick_rate, bytes.buffer_length, bytes.variable_count,
          bytes.variable_headers};
}

}  // namespace quorvant::testing
