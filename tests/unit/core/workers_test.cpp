#include "core/workers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error_stream.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

using ::testing::UnorderedElementsAre;

// The log file's side of the error stream: keeps the lines and lets the test
// wait for the workers' reports.
class WaitableLines final : public LineLog {
 public:
  void append_line(std::string_view line) override {
    {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    }
    added_.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    added_.wait_for(lock, std::chrono::seconds(30), [&] { return lines_.size() >= count; });
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::string> lines_;
};

TEST(DetachedWorkers, AFailureThatEndsAJobReachesStandardErrorAndTheLogFile) {
  // Static: detached workers may touch them after the test has seen their lines.
  static WaitableLines log_file;
  static ErrorStream errors(log_file);
  DetachedWorkers workers(errors);
  testing::internal::CaptureStderr();
  workers.spawn([] { throw std::runtime_error("backend unreachable"); });
  workers.spawn([] { throw 42; });
  const std::vector<std::string> copied = log_file.wait_for(2);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_THAT(copied, UnorderedElementsAre("worker failed: backend unreachable", "worker failed"));
  EXPECT_TRUE(shown == "worker failed: backend unreachable\nworker failed\n" ||
              shown == "worker failed\nworker failed: backend unreachable\n")
      << shown;
}

}  // namespace
