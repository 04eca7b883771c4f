/*
 * Forwards the simulator interface's reads to one owned reader, which exists only between attach
 * and detach. Without a reader, freezing and section reads throw, while variable reads, the
 * capture and the connection check give an empty or false answer. Variable reads see the frame of
 * the last freeze, so a caller freezes first and reads afterwards.
 */
#include "platform/telemetry_memory_simulator.h"

#include "platform/telemetry_memory_error.h"

namespace quorvant::platform {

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

TelemetryCapture TelemetryMemorySimulator::capture() const {
  return reader_ ? reader_->capture() : TelemetryCapture{};
}

void TelemetryMemorySimulator::attach(std::span<const std::byte> memory) {
  reader_ = std::make_unique<TelemetryMemoryReader>(memory);
}

void TelemetryMemorySimulator::attach(std::unique_ptr<const TelemetryMemorySource> source) {
  reader_ = std::make_unique<TelemetryMemoryReader>(std::move(source));
}

bool TelemetryMemorySimulator::simulator_writes(TickWatch* watch) {
  if (!reader_) return false;
  if (!watch) return reader_->connected();
  const std::optional<std::int32_t> tick = reader_->connected_tick();
  // Without a tick the watch is not asked, so a header that does not say connected leaves its last
  // count and time as they were.
  return tick && watch->alive(*tick);
}

}  // namespace quorvant::platform
