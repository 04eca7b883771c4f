#include "platform/telemetry_memory_simulator.h"

#include "platform/telemetry_memory_error.h"

void TelemetryMemorySimulator::freeze() {
  if (!reader_) throw TelemetryMemoryError("not connected to the simulator's telemetry memory");
  reader_->freeze();
}

std::shared_ptr<const TelemetryFrame> TelemetryMemorySimulator::frozen_variables() {
  return reader_ ? reader_->frame() : nullptr;
}

std::optional<Json> TelemetryMemorySimulator::read_variable(std::string_view name) {
  auto frame = frozen_variables();
  if (!frame) return std::nullopt;
  return frame->read(name);
}

std::shared_ptr<const Json> TelemetryMemorySimulator::read_session_section(std::string_view name) {
  if (!reader_) throw TelemetryMemoryError("not connected to the simulator's telemetry memory");
  return reader_->session_section(name);
}

void TelemetryMemorySimulator::attach(std::span<const std::byte> memory) {
  reader_ = std::make_unique<TelemetryMemoryReader>(memory);
}
