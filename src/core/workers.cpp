#include "core/workers.h"

#include <exception>
#include <string>
#include <thread>

namespace quorvant::core {

namespace {

// One write per report, so reports of workers failing at once do not mix.
void report(std::ostream& errors, const std::string& line) {
  errors.write(line.data(), static_cast<std::streamsize>(line.size()));
  errors.flush();
}

}  // namespace

void DetachedWorkers::spawn(std::function<void()> job) {
  std::thread([job = std::move(job), &errors = errors_] {
    try {
      job();
    } catch (const std::exception& e) {
      report(errors, std::string("worker failed: ") + e.what() + "\n");
    } catch (...) {
      report(errors, "worker failed\n");
    }
  }).detach();
}

}  // namespace quorvant::core
