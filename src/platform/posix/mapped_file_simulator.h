#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/environment.h"
#include "platform/telemetry_memory_simulator.h"
#include "platform/tick_watch.h"

namespace quorvant::platform {

// The environment variable that names the telemetry file, and its default.
inline constexpr std::string_view kSimulatorMemoryVariable = "QUORVANT_SIM_MEMORY";
inline constexpr std::string_view kDefaultSimulatorMemoryPath = "/dev/shm/quorvant-sim";

// The simulator interface on Linux: the telemetry memory layout in a file
// (written by the rig emulator). The file is read with pread, never mapped:
// it may be truncated or replaced under us, and a mapping would fault.
class MappedFileSimulator final : public TelemetryMemorySimulator {
 public:
  // `watch` (shared with the other objects of a factory) judges whether the
  // simulator still writes; without one the header's bit alone counts.
  explicit MappedFileSimulator(std::filesystem::path path,
                               std::shared_ptr<TickWatch> watch = nullptr);
  ~MappedFileSimulator() override;

  // True while a regular file is at the path, its header says connected and
  // its tick count still moves (a crashed simulator leaves the file and the
  // bit behind). One stat per call; the file is opened again when another
  // file (other inode or size) has taken its place, as when the simulator
  // restarts. Anything but a regular file (a FIFO, a directory) is refused
  // without waiting.
  bool startup() override;

  // Closes the file.
  void shutdown() override;

 private:
  struct Opened {
    dev_t device;
    ino_t inode;
    off_t size;
  };

  bool open_file();
  void close_file();

  std::filesystem::path path_;
  std::shared_ptr<TickWatch> watch_;
  std::optional<Opened> opened_;
};

// The file named by QUORVANT_SIM_MEMORY, or /dev/shm/quorvant-sim when the
// variable is absent or empty.
std::filesystem::path simulator_memory_path(Environment& environment);

// Makes MappedFileSimulator objects for simulator_memory_path(), read once
// when the factory is made: the main loop creates objects while workers may
// set variables. Always available.
class MappedFileSimulatorFactory final : public SimulatorFactory {
 public:
  explicit MappedFileSimulatorFactory(Environment& environment)
      : path_(simulator_memory_path(environment)) {}

  bool available() const override { return true; }
  std::unique_ptr<SimulatorInterface> create() override;

 private:
  std::filesystem::path path_;
  std::shared_ptr<TickWatch> watch_ = std::make_shared<TickWatch>();
};

}  // namespace quorvant::platform
