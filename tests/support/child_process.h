#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvant::testing {

// A program started by a test, with its standard output and error captured in
// files. The process (and its process group) is killed when the object goes,
// so a failing test leaves nothing behind.
class ChildProcess {
 public:
  // Starts `program` with `args` in a new process group. `env` entries are
  // added to (or replace) the test's own environment.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Sends `signal` to the process.
  void send_signal(int signal);

  // Waits up to `timeout` for the process to end; its exit status, or -signal
  // when a signal ended it, or nullopt when it still runs.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

  // Everything the process has written so far.
  std::string output() const;
  std::string errors() const;

  // Waits up to `timeout` until the standard output contains `text`.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout) const;

 private:
  pid_t pid_ = -1;
  void* process_ = nullptr;  // Windows: the process's handle
  std::optional<int> status_;
  std::filesystem::path out_file_;
  std::filesystem::path err_file_;
};

}  // namespace quorvant::testing
