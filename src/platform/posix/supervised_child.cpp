/*
 * Starts the daemon by fork and exec and watches it for the supervisor. The constructor prepares
 * arguments and environment, forks, and keeps a process descriptor to wait on. An environment
 * variable tells the child which descriptor holds the shared block, from which beats, refusal and
 * dump name are read back. The child's end is noticed in reap() alone, which sets ended_; from
 * then on wait(), request_stop() and kill() leave the process id alone, since the system may reuse
 * it.
 */
#include "platform/supervised_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/posix/file_descriptor.h"
#include "platform/posix/supervisor_block_mapping.h"

extern char** environ;

namespace quorvant::platform {

namespace {

// How long a hung child gets to write its backtrace before it is killed.
constexpr double kBacktracePatience = 5.0;

// The environment of the child: ours, with `changes` added or replaced.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : changes) {
      // The "=" keeps longer names apart: a change to LOG drops "LOG=1" but keeps "LOG_DIR=/tmp".
      replaced = replaced || text.starts_with(name + "=");
    }
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : changes) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers borrow from `texts`, which must outlive them unchanged; execve finds the end of the
// list by the closing null.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the forked child, before exec: async-signal-safe calls only.
[[noreturn]] void become_child(pid_t supervisor, int block_fd, const char* program,
                               char* const* argv, char* const* envp) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the daemon goes with its supervisor
  // A supervisor that died before prctl took effect sends no death signal, so a changed parent
  // means leaving now.
  if (::getppid() != supervisor) ::_exit(127);
  ::fcntl(block_fd, F_SETFD, 0);  // the block goes through exec
  // A signal mask survives exec: a SIGTERM blocked here would stay pending in the daemon and
  // request_stop() would have no effect.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);  // the supervisor's mask is its own
  ::execve(program, argv, envp);
  ::_exit(127);
}

class PosixChild final : public SupervisedChild {
 public:
  explicit PosixChild(const ChildLaunch& launch) : block_(SupervisorBlockMapping::create()) {
    // All strings and pointer lists are built before the fork, because allocating in the child
    // could wait forever on a lock that another thread held at that moment.
    std::vector<std::string> args{launch.program.string()};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    auto changes = launch.env;
    changes.emplace_back(kSupervisorLinkVariable, std::to_string(block_.fd()));
    std::vector<std::string> env = child_environment(changes);
    std::vector<char*> argv = pointers_to(args);
    std::vector<char*> envp = pointers_to(env);
    const std::string program = launch.program.string();
    const pid_t supervisor = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
      throw std::runtime_error(std::string("cannot start the daemon: ") + std::strerror(errno));
    if (pid_ == 0) become_child(supervisor, block_.fd(), program.c_str(), argv.data(), envp.data());
    ::setpgid(pid_, pid_);  // also here, so the group exists before either side goes on
    // Where the kernel has no pidfd_open this holds -1, and wait() falls back to short sleeps.
    pidfd_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  }

  ~PosixChild() override {
    if (!ended_) kill();
  }

  ChildWake wait(double seconds) override {
    if (ended_ || reap(WNOHANG)) return ChildWake::ended;
    const int ms = static_cast<int>(seconds * 1000);
    if (pidfd_.valid()) {
      pollfd watch{pidfd_.get(), POLLIN, 0};
      ::poll(&watch, 1, ms);
    } else {
      // Nothing cuts this sleep short when the child ends, so it is capped: wait(2.0) sleeps 100
      // ms here, not 2000.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 100)));
    }
    return reap(WNOHANG) ? ChildWake::ended : ChildWake::timed_out;
  }

  ChildEnd end() const override { return end_; }
  std::uint64_t beats() const override {
    return block_.block().beats.load(std::memory_order_relaxed);
  }
  bool refused() const override { return block_.block().refused.load() != 0; }

  void request_stop() override {
    if (!ended_) ::kill(pid_, SIGTERM);
  }

  void kill() override {
    if (ended_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // Blocks until the killed child is collected, so end() is set on return and no zombie stays
    // behind.
    reap(0);
  }

  std::string dump_fault(const std::filesystem::path&) override { return own_dump_name(); }

  std::string dump_hang(const std::filesystem::path&) override {
    // The main loop's thread is the one that hangs: its id is the process's.
    ::syscall(SYS_tgkill, pid_, pid_, SIGABRT);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kBacktracePatience);
    while (!ended_ && std::chrono::steady_clock::now() < deadline) wait(0.1);
    kill();
    return own_dump_name();
  }

  std::string own_dump_name() const override {
    const char* name = block_.block().dump_name;
    // The child fills this array and may die while doing so, hence the length bound instead of
    // trust in a terminating zero.
    return std::string(name, ::strnlen(name, sizeof(block_.block().dump_name)));
  }

 private:
  // With WNOHANG a running child makes waitpid return 0 and this returns false; with 0 it blocks
  // until the child ends.
  bool reap(int options) {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, options);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) return false;
    ended_ = true;
    ::kill(-pid_, SIGKILL);  // nothing the daemon started outlives it
    // Without WUNTRACED, waitpid reports ended children only, so what no signal ended has exited:
    // SIGKILL gives {signal, 9}, _exit(127) gives {exit_status, 127}.
    if (WIFSIGNALED(status)) {
      end_ = {ChildEnd::Kind::signal, static_cast<std::uint32_t>(WTERMSIG(status))};
    } else {
      end_ = {ChildEnd::Kind::exit_status, static_cast<std::uint32_t>(WEXITSTATUS(status))};
    }
    return true;
  }

  SupervisorBlockMapping block_;
  pid_t pid_ = -1;
  FileDescriptor pidfd_;
  bool ended_ = false;
  ChildEnd end_;
};

}  // namespace

std::unique_ptr<SupervisedChild> start_supervised_child(const ChildLaunch& launch) {
  return std::make_unique<PosixChild>(launch);
}

}  // namespace quorvant::platform
