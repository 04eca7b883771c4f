/*
 * Fills a telemetry memory image through a writer and hands it out as a file, then turns each map
 * of values into one published tick.
 */
#include "sim_emulator/telemetry_publisher.h"

#include "sim_emulator/variable_table.h"

namespace quorvant::sim_emulator {

// Initialisation follows the header's declaration order: variables_ sizes file_, whose memory
// writer_ then uses, so reordering those members breaks construction.
TelemetryPublisher::TelemetryPublisher(const std::filesystem::path& file,
                                       const std::string& session_info_yaml)
    : variables_(simulator_variables()),
      file_(file, telemetry_writer::TelemetryMemoryWriter::image_size(variables_)),
      writer_(file_.memory(), variables_) {
  for (const auto& variable : variables_) {
    counts_[variable.name] = variable.count;
    // Car slots without a car read -1, as in the simulator.
    if (variable.count > 1 && variable.name.starts_with("CarIdx"))
      writer_.set_value(variable.name, -1.0);
  }
  writer_.publish_session_info(session_info_yaml);
  writer_.publish_tick();
  writer_.set_connected(true);
  file_.publish();
}

TelemetryPublisher::~TelemetryPublisher() {
  writer_.set_connected(false);
  file_.remove();
}

// Values go to the writer in name order, so an unknown name throws after earlier ones were set but
// before publish_tick().
void TelemetryPublisher::publish(const FrameValues& values) {
  for (const auto& [name, value] : values) {
    const auto count = counts_.find(name);
    if (count == counts_.end()) throw std::invalid_argument("no simulator variable " + name);
    if (count->second > 1) {
      writer_.set_element(name, 0, value);
    } else {
      writer_.set_value(name, value);
    }
  }
  writer_.publish_tick();
}

}  // namespace quorvant::sim_emulator
