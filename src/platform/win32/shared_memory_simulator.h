#pragma once

#include <memory>
#include <string>

#include "platform/simulator.h"
#include "platform/telemetry_memory_simulator.h"
#include "platform/tick_watch.h"

namespace quorvant::platform {

// The name of the simulator's shared memory.
inline constexpr wchar_t kSimulatorMappingName[] = L"Local\\IRSDKMemMapFileName";

// The simulator interface on Windows: the simulator's named shared memory,
// mapped read-only.
class SharedMemorySimulator final : public TelemetryMemorySimulator {
 public:
  // `watch` (shared with the other objects of a factory) judges whether the
  // simulator still writes; without one the header's bit alone counts.
  explicit SharedMemorySimulator(std::wstring mapping_name = kSimulatorMappingName,
                                 std::shared_ptr<TickWatch> watch = nullptr);
  ~SharedMemorySimulator() override;

  // True while the memory exists, its header says connected and its tick
  // count still moves. Opens and maps the memory when it is not mapped; lets
  // it go again otherwise, so the memory of a crashed simulator is not kept
  // alive by our handle and a restarted simulator is found afresh.
  bool startup() override;

  // Unmaps the memory.
  void shutdown() override;

 private:
  struct Mapping;  // the handle and the view; <windows.h> stays in the .cpp

  // The memory mapped read-only, or nullptr when it is not there.
  static std::unique_ptr<Mapping> open_mapping(const std::wstring& name);
  void unmap();

  std::wstring mapping_name_;
  std::shared_ptr<TickWatch> watch_;
  std::unique_ptr<Mapping> mapping_;
};

// Makes SharedMemorySimulator objects. Always available: whether the
// simulator runs is start-up's question.
class SharedMemorySimulatorFactory final : public SimulatorFactory {
 public:
  bool available() const override { return true; }
  std::unique_ptr<SimulatorInterface> create() override;

 private:
  std::shared_ptr<TickWatch> watch_ = std::make_shared<TickWatch>();
};

}  // namespace quorvant::platform
