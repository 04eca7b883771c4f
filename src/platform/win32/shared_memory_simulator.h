#pragma once

#include <memory>
#include <string>

#include "platform/simulator.h"
#include "platform/telemetry_memory_simulator.h"

// The name of the simulator's shared memory.
inline constexpr wchar_t kSimulatorMappingName[] = L"Local\\IRSDKMemMapFileName";

// The simulator interface on Windows: the simulator's named shared memory,
// mapped read-only.
class SharedMemorySimulator final : public TelemetryMemorySimulator {
 public:
  explicit SharedMemorySimulator(std::wstring mapping_name = kSimulatorMappingName);
  ~SharedMemorySimulator() override;

  // True while the memory exists and its header says connected. Opens and
  // maps the memory when it is not mapped; lets it go again while the header
  // says disconnected, so a restarted simulator is found afresh.
  bool startup() override;

  // Unmaps the memory.
  void shutdown() override;

 private:
  struct Mapping;  // the handle and the view; <windows.h> stays in the .cpp

  // The memory mapped read-only, or nullptr when it is not there.
  static std::unique_ptr<Mapping> open_mapping(const std::wstring& name);
  void unmap();

  std::wstring mapping_name_;
  std::unique_ptr<Mapping> mapping_;
};

// Makes SharedMemorySimulator objects. Always available: whether the
// simulator runs is start-up's question.
class SharedMemorySimulatorFactory final : public SimulatorFactory {
 public:
  bool available() const override { return true; }
  std::unique_ptr<SimulatorInterface> create() override;
};
