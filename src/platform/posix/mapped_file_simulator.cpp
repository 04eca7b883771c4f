/*
 * Serves telemetry from a file that startup() checks with stat on each call and opens again when
 * its device, inode or size differs. opened_ holds the identity of the file attached as the
 * source; it is set just before attach() and cleared just after detach(), so the two stay in step.
 * The factory gives the same path and watch to each simulator it creates.
 */
#include "platform/posix/mapped_file_simulator.h"

#include <sys/stat.h>

#include "platform/posix/regular_file_open.h"
#include "platform/posix/telemetry_file_source.h"
#include "platform/telemetry_memory_layout.h"

namespace quorvant::platform {

MappedFileSimulator::MappedFileSimulator(std::filesystem::path path,
                                         std::shared_ptr<TickWatch> watch)
    : path_(std::move(path)), watch_(std::move(watch)) {}

MappedFileSimulator::~MappedFileSimulator() {
  close_file();
}

bool MappedFileSimulator::startup() {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) {
    close_file();
    return false;
  }
  const bool same_file = opened_ && status.st_dev == opened_->device &&
                         status.st_ino == opened_->inode && status.st_size == opened_->size;
  if (!same_file) {
    close_file();
    if (!open_file()) return false;
  }
  return simulator_writes(watch_.get());
}

void MappedFileSimulator::shutdown() {
  close_file();
}

bool MappedFileSimulator::open_file() {
  RegularFileOpening opening = open_regular_file(path_);
  const struct stat& status = opening.status;
  if (!opening.opened() ||
      static_cast<std::size_t>(status.st_size) < telemetry_layout::kHeaderSize) {
    return false;
  }
  // The identity comes from the descriptor's own fstat, not from the stat in startup(), so a file
  // swapped in between the two is recorded as the one really opened.
  opened_ = Opened{status.st_dev, status.st_ino, status.st_size};
  // Only the descriptor is moved out; `status` still refers to live data in `opening`.
  attach(std::make_unique<const TelemetryFileSource>(std::move(opening.file),
                                                     static_cast<std::size_t>(status.st_size)));
  return true;
}

void MappedFileSimulator::close_file() {
  detach();
  opened_.reset();
}

std::filesystem::path simulator_memory_path(Environment& environment) {
  const std::optional<std::string> path = environment.get(kSimulatorMemoryVariable);
  if (!path || path->empty()) return std::string(kDefaultSimulatorMemoryPath);
  return *path;
}

std::unique_ptr<SimulatorInterface> MappedFileSimulatorFactory::create() {
  return std::make_unique<MappedFileSimulator>(path_, watch_);
}

}  // namespace quorvant::platform
