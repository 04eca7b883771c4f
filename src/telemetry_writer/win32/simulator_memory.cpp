#include "telemetry_writer/simulator_memory.h"

#include <windows.h>

#include <string>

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

// A named mutex beside the mapping: while a replay makes its mapping anew
// (a reader may hold the old one for a while), no second replay takes it.
class NamedClaim final : public SimulatorPlaceClaim {
 public:
  NamedClaim() : handle_(CreateMutexW(nullptr, FALSE, L"Local\\QuorvantReplaySimulatorPlace")) {
    if (handle_ == nullptr) {
      throw std::runtime_error("CreateMutexW failed: Windows error " +
                               std::to_string(GetLastError()));
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(handle_);
      throw SimulatorMemoryInUse("another replay writes the simulator's memory");
    }
  }
  ~NamedClaim() override { CloseHandle(handle_); }
  NamedClaim(const NamedClaim&) = delete;
  NamedClaim& operator=(const NamedClaim&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<SimulatorPlaceClaim> claim_simulator_place(platform::Environment&) {
  return std::make_unique<NamedClaim>();
}

std::unique_ptr<SimulatorMemory> make_simulator_memory(std::size_t size, platform::Environment&) {
  return std::make_unique<SimulatorSharedMemory>(size);
}

std::string simulator_memory_place(platform::Environment&) {
  return "Local\\IRSDKMemMapFileName";
}

}  // namespace quorvant::telemetry_writer
