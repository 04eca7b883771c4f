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

bool TelemetryMemorySimulator::simulator_writes(TickWatch* watch) {
  if (!reader_ || !reader_->connected()) return false;
  if (!watch) return true;
  const std::optional<std::int32_t> tick = reader_->newest_tick();
  return tick && watch->alive(*tick);
}
