#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim_emulator/telemetry_frame.h"
#include "telemetry_writer/posix/telemetry_memory_file.h"
#include "telemetry_writer/telemetry_memory_writer.h"

namespace quorvant::sim_emulator {

// The simulator's telemetry memory as a running simulator keeps it: the file
// appears with the variable table and the session info and is marked
// connected; every tick publishes a frame. When the object goes, the memory
// is marked disconnected first and the file removed, as when the simulator
// quits.
class TelemetryPublisher {
 public:
  // Throws std::system_error when the file cannot be made.
  TelemetryPublisher(const std::filesystem::path& file, const std::string& session_info_yaml);
  ~TelemetryPublisher();
  TelemetryPublisher(const TelemetryPublisher&) = delete;
  TelemetryPublisher& operator=(const TelemetryPublisher&) = delete;

  // Publishes one tick. Throws std::invalid_argument for a value whose
  // variable is not in the table.
  void publish(const FrameValues& values);

 private:
  std::vector<platform::TelemetryVariableSpec> variables_;
  std::map<std::string, int, std::less<>> counts_;
  telemetry_writer::TelemetryMemoryFile file_;
  telemetry_writer::TelemetryMemoryWriter writer_;
};

}  // namespace quorvant::sim_emulator
