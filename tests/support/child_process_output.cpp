// What a child process wrote: the same on every platform, since its output
// and errors go to files.
#include <thread>

#include "child_process.h"
#include "file_text.h"

namespace quorvant::testing {

std::string ChildProcess::output() const {
  return read_file(out_file_);
}

std::string ChildProcess::errors() const {
  return read_file(err_file_);
}

bool ChildProcess::wait_for_output(const std::string& text,
                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace quorvant::testing
