#include "telemetry_writer/simulator_memory.h"

#include "platform/posix/mapped_file_simulator.h"
#include "telemetry_writer/posix/telemetry_memory_file.h"

namespace quorvant::telemetry_writer {

namespace {

// The memory file the Linux daemon reads.
class SimulatorMemoryFile final : public SimulatorMemory {
 public:
  SimulatorMemoryFile(const std::filesystem::path& path, std::size_t size) : file_(path, size) {}
  ~SimulatorMemoryFile() override { file_.remove(); }

  std::span<std::byte> bytes() override { return file_.memory(); }
  void publish() override { file_.publish(); }
  void signal_update() override {}

 private:
  TelemetryMemoryFile file_;
};

}  // namespace

std::unique_ptr<SimulatorMemory> make_simulator_memory(std::size_t size,
                                                       platform::Environment& environment) {
  return std::make_unique<SimulatorMemoryFile>(platform::simulator_memory_path(environment), size);
}

std::string simulator_memory_place(platform::Environment& environment) {
  return platform::simulator_memory_path(environment).string();
}

}  // namespace quorvant::telemetry_writer
