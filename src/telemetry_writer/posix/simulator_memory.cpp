#include "telemetry_writer/simulator_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/file_descriptor.h"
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

// A lock on "<memory path>.lock". The file is left behind: removing it would
// let a second writer lock a fresh file while the first holds the old one.
class LockBeside final : public SimulatorPlaceClaim {
 public:
  explicit LockBeside(const std::filesystem::path& memory_path) {
    const std::string path = memory_path.string() + ".lock";
    // Never through a planted link, never blocked by a FIFO put there.
    file_ = platform::FileDescriptor(
        ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!file_.valid()) {
      throw std::system_error(errno, std::generic_category(), "cannot open the lock " + path);
    }
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
      throw std::runtime_error("the lock " + path + " is not a regular file");
    }
    if (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        throw SimulatorMemoryInUse("another replay writes " + memory_path.string() + " (it holds " +
                                   path + ")");
      }
      throw std::system_error(errno, std::generic_category(), "cannot lock " + path);
    }
  }

 private:
  platform::FileDescriptor file_;
};

}  // namespace

std::unique_ptr<SimulatorPlaceClaim> claim_simulator_place(platform::Environment& environment) {
  return std::make_unique<LockBeside>(platform::simulator_memory_path(environment));
}

std::unique_ptr<SimulatorMemory> make_simulator_memory(std::size_t size,
                                                       platform::Environment& environment) {
  return std::make_unique<SimulatorMemoryFile>(platform::simulator_memory_path(environment), size);
}

std::string simulator_memory_place(platform::Environment& environment) {
  return platform::simulator_memory_path(environment).string();
}

}  // namespace quorvant::telemetry_writer
