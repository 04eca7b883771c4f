#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "telemetry_writer/telemetry_memory_writer.h"

// The simulator's name for its telemetry memory.
inline constexpr wchar_t kSimulatorMappingName[] = L"Local\\IRSDKMemMapFileName";

// The simulator's side of its telemetry memory on Windows, for tests: a named
// file mapping backed by the page file, laid out by a TelemetryMemoryWriter.
// The mapping exists while the object (or a reader's view of it) lives.
class NamedMappingWriter {
 public:
  // Throws std::runtime_error when the mapping cannot be made.
  explicit NamedMappingWriter(std::vector<quorvant::platform::TelemetryVariableSpec> variables,
                              const wchar_t* name = kSimulatorMappingName);
  ~NamedMappingWriter();
  NamedMappingWriter(const NamedMappingWriter&) = delete;
  NamedMappingWriter& operator=(const NamedMappingWriter&) = delete;

  quorvant::telemetry_writer::TelemetryMemoryWriter& writer() { return *writer_; }

 private:
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  std::optional<quorvant::telemetry_writer::TelemetryMemoryWriter> writer_;
};
