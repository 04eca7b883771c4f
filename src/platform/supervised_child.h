#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvant::platform {

// How a child process ended: an exit status (on Windows also the exception
// code of a crash, such as 0xC0000005) or, on POSIX, the signal that ended it.
struct ChildEnd {
  enum class Kind { exit_status, signal };
  Kind kind = Kind::exit_status;
  std::uint32_t value = 0;
};

// What a supervisor starts: the program, its arguments after its own path,
// and variables added to (or replacing) the supervisor's environment.
struct ChildLaunch {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
};

// What ended a wait for the child.
enum class ChildWake {
  ended,           // the child has ended (see end())
  fault_reported,  // the child reported a fault and waits for its dump (Windows)
  timed_out,       // neither, within the time given
};

// A daemon started by the supervisor, with the block it shares with it
// (supervisor_block.h). Windows: CreateProcessW without a window, in a job
// object that ends it when the supervisor ends. POSIX: fork and exec, in a
// process group of its own, ended when the supervisor dies. The destructor
// kills a child still running, with everything it started.
class SupervisedChild {
 public:
  virtual ~SupervisedChild() = default;

  // Waits up to `seconds` for the child to end or report a fault.
  virtual ChildWake wait(double seconds) = 0;

  // How the child ended; only after wait() said it has.
  virtual ChildEnd end() const = 0;

  // Heartbeats so far, and whether it left as a refused second daemon.
  virtual std::uint64_t beats() const = 0;
  virtual bool refused() const = 0;

  // Asks the child to stop as Ctrl+C does; returns at once.
  virtual void request_stop() = 0;

  // Ends the child and its processes at once, and waits for it.
  virtual void kill() = 0;

  // Once the child reported a fault: writes the dump of it into `folder` and
  // lets the child end. Returns the file's name, or "" when there is none.
  // (POSIX children write their own backtrace: nothing to do there.)
  virtual std::string dump_fault(const std::filesystem::path& folder) = 0;

  // For a child that stopped beating: writes a dump of it into `folder` as it
  // hangs, then ends it. Returns the file's name, or "".
  virtual std::string dump_hang(const std::filesystem::path& folder) = 0;

  // The name of the dump the child itself wrote (POSIX), or "".
  virtual std::string own_dump_name() const = 0;
};

// Starts the child; throws std::runtime_error when it cannot.
std::unique_ptr<SupervisedChild> start_supervised_child(const ChildLaunch& launch);

}  // namespace quorvant::platform
