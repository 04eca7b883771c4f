#pragma once

#include <filesystem>
#include <memory>

namespace quorvant::platform {

class Environment;

// The daemon's side of the block its supervisor shares with it
// (supervisor_block.h).
class SupervisorLink {
 public:
  virtual ~SupervisorLink() = default;

  // Tells the supervisor the main loop is alive. Cheap: one relaxed atomic add.
  virtual void beat() = 0;

  // Tells the supervisor this daemon leaves as a refused second instance.
  virtual void report_refused() = 0;

  // From now on a fatal fault is reported to the supervisor with a dump into
  // `folder`: Windows, an unhandled exception, std::terminate or abort signal
  // the supervisor, which writes a minidump of this process; POSIX, SIGSEGV,
  // SIGBUS, SIGILL, SIGFPE and SIGABRT write a backtrace file there with
  // async-signal-safe calls only. Call once, from the main thread, early.
  virtual void report_faults_to(const std::filesystem::path& folder) = 0;
};

// The link handed over by the supervisor, or nullptr when none runs this
// process (or the link cannot be opened: the daemon then runs unsupervised).
std::unique_ptr<SupervisorLink> open_supervisor_link(Environment& environment);

}  // namespace quorvant::platform
