#include "platform/posix/mapped_file_simulator.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/telemetry_memory_error.h"
#include "platform/telemetry_memory_layout.h"

MappedFileSimulator::MappedFileSimulator(std::filesystem::path path,
                                         std::shared_ptr<TickWatch> watch)
    : path_(std::move(path)), watch_(std::move(watch)) {}

MappedFileSimulator::~MappedFileSimulator() {
  unmap();
}

bool MappedFileSimulator::startup() {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) {
    unmap();
    return false;
  }
  const bool same_file =
      mapped_ && status.st_dev == mapped_->device && status.st_ino == mapped_->inode &&
      static_cast<std::size_t>(status.st_size) == mapped_->mapping.bytes().size();
  if (!same_file) {
    unmap();
    if (!map_file()) return false;
  }
  return simulator_writes(watch_.get());
}

void MappedFileSimulator::shutdown() {
  unmap();
}

void MappedFileSimulator::freeze() {
  if (mapped_) {
    struct stat status {};
    if (::fstat(mapped_->file.get(), &status) != 0 ||
        static_cast<std::size_t>(status.st_size) < mapped_->mapping.bytes().size()) {
      throw TelemetryMemoryError("telemetry file " + path_.string() + " shrank while mapped");
    }
  }
  TelemetryMemorySimulator::freeze();
}

bool MappedFileSimulator::map_file() {
  FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::size_t>(status.st_size) < telemetry_layout::kHeaderSize) {
    return false;
  }
  try {
    FileMapping mapping(file.get(), static_cast<std::size_t>(status.st_size), false);
    mapped_.emplace(Mapped{std::move(file), std::move(mapping), status.st_dev, status.st_ino});
  } catch (const std::system_error&) {
    return false;
  }
  attach(mapped_->mapping.bytes());
  return true;
}

void MappedFileSimulator::unmap() {
  detach();
  mapped_.reset();
}

std::filesystem::path simulator_memory_path(Environment& environment) {
  const std::optional<std::string> path = environment.get(kSimulatorMemoryVariable);
  if (!path || path->empty()) return std::string(kDefaultSimulatorMemoryPath);
  return *path;
}

std::unique_ptr<SimulatorInterface> MappedFileSimulatorFactory::create() {
  return std::make_unique<MappedFileSimulator>(simulator_memory_path(environment_), watch_);
}
