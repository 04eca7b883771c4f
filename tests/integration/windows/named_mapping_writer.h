#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/shared_memory_simulator.h"
#include "telemetry_writer/telemetry_memory_writer.h"
#include "telemetry_writer/win32/telemetry_shared_memory.h"

// The simulator's side of its telemetry memory on Windows, for tests: the
// simulator's named mapping and data-valid event, laid out by a
// TelemetryMemoryWriter. The mapping exists while the object (or a reader's
// view of it) lives.
class NamedMappingWriter {
 public:
  // Throws std::runtime_error when the mapping cannot be made.
  explicit NamedMappingWriter(std::vector<quorvant::platform::TelemetryVariableSpec> variables,
                              const std::wstring& name = quorvant::platform::kSimulatorMappingName);

  quorvant::telemetry_writer::TelemetryMemoryWriter& writer() { return *writer_; }
  quorvant::telemetry_writer::TelemetrySharedMemory& memory() { return memory_; }

 private:
  quorvant::telemetry_writer::TelemetrySharedMemory memory_;
  std::optional<quorvant::telemetry_writer::TelemetryMemoryWriter> writer_;
};
