#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/environment.h"
#include "platform/posix/file_mapping.h"
#include "platform/telemetry_memory_simulator.h"
#include "platform/tick_watch.h"

// The environment variable that names the telemetry file, and its default.
inline constexpr std::string_view kSimulatorMemoryVariable = "QUORVANT_SIM_MEMORY";
inline constexpr std::string_view kDefaultSimulatorMemoryPath = "/dev/shm/quorvant-sim";

// The simulator interface on Linux: the telemetry memory layout in a file
// (written by the rig emulator), mapped read-only.
class MappedFileSimulator final : public TelemetryMemorySimulator {
 public:
  // `watch` (shared with the other objects of a factory) judges whether the
  // simulator still writes; without one the header's bit alone counts.
  explicit MappedFileSimulator(std::filesystem::path path,
                               std::shared_ptr<TickWatch> watch = nullptr);
  ~MappedFileSimulator() override;

  // True while the file exists, its header says connected and its tick count
  // still moves (a crashed simulator leaves the file and the bit behind). One
  // stat per call; the file is mapped again when another file (other inode or
  // size) has replaced it, as when the simulator restarts.
  bool startup() override;

  // Unmaps the file.
  void shutdown() override;

  // Refuses to read a file that shrank under its mapping (reading past its
  // end would fault), then freezes.
  void freeze() override;

 private:
  struct Mapped {
    FileDescriptor file;
    FileMapping mapping;
    dev_t device;
    ino_t inode;
  };

  bool map_file();
  void unmap();

  std::filesystem::path path_;
  std::shared_ptr<TickWatch> watch_;
  std::optional<Mapped> mapped_;
};

// The file named by QUORVANT_SIM_MEMORY, or /dev/shm/quorvant-sim when the
// variable is absent or empty.
std::filesystem::path simulator_memory_path(Environment& environment);

// Makes MappedFileSimulator objects for simulator_memory_path(), read at each
// create. Always available.
class MappedFileSimulatorFactory final : public SimulatorFactory {
 public:
  explicit MappedFileSimulatorFactory(Environment& environment) : environment_(environment) {}

  bool available() const override { return true; }
  std::unique_ptr<SimulatorInterface> create() override;

 private:
  Environment& environment_;
  std::shared_ptr<TickWatch> watch_ = std::make_shared<TickWatch>();
};
