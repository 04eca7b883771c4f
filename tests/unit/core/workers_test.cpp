#include "core/workers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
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

// Counts down once the worker holding it is done with its job and its
// report: a worker lets go of its job only after the report.
class JobOver {
 public:
  explicit JobOver(std::shared_ptr<std::latch> over) : over_(std::move(over)) {}
  JobOver(const JobOver&) = delete;
  JobOver& operator=(const JobOver&) = delete;
  ~JobOver() { over_->count_down(); }

 private:
  std::shared_ptr<std::latch> over_;
};

TEST(DetachedWorkers, AFailureThatEndsAJobReachesStandardErrorAndTheLogFile) {
  WaitableLines log_file;
  ErrorStream errors(log_file);
  DetachedWorkers workers(errors);
  testing::internal::CaptureStderr();
  auto over = std::make_shared<std::latch>(2);
  workers.spawn([token = std::make_shared<JobOver>(over)] {
    throw std::runtime_error("backend unreachable");
  });
  workers.spawn([token = std::make_shared<JobOver>(over)] { throw 42; });
  const std::vector<std::string> copied = log_file.wait_for(2);
  over->wait();  // the workers are done with the log before it goes
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_THAT(copied, UnorderedElementsAre("worker failed: backend unreachable", "worker failed"));
  EXPECT_TRUE(shown == "worker failed: backend unreachable\nworker failed\n" ||
              shown == "worker failed\nworker failed: backend unreachable\n")
      << shown;
}

}  // namespace
