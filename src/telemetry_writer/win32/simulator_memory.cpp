#include "telemetry_writer/simulator_memory.h"

#include "platform/win32/shared_memory_simulator.h"
#include "telemetry_writer/win32/telemetry_shared_memory.h"

namespace quorvant::telemetry_writer {

namespace {

// The simulator's named memory and data-valid event.
class SimulatorSharedMemory final : public SimulatorMemory {
 public:
  explicit SimulatorSharedMemory(std::size_t size)
      : memory_(size, platform::kSimulatorMappingName) {}

  std::span<std::byte> bytes() override { return memory_.memory(); }
  void publish() override {}
  void signal_update() override { memory_.signal_update(); }

 private:
  TelemetrySharedMemory memory_;
};

}  // namespace

std::unique_ptr<SimulatorMemory> make_simulator_memory(std::size_t size, platform::Environment&) {
  return std::make_unique<SimulatorSharedMemory>(size);
}

std::string simulator_memory_place(platform::Environment&) {
  return "Local\\IRSDKMemMapFileName";
}

}  // namespace quorvant::telemetry_writer
