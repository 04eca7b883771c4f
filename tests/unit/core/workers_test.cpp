#include "core/workers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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

// Counts the workers that are done with their job and its report.
class JobsOver {
 public:
  void one_more() {
    {
      std::lock_guard lock(mutex_);
      ++over_;
    }
    changed_.notify_all();
  }
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return over_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int over_ = 0;
};

// Held by a job: a worker lets go of its job only after the report, so its
// end means the worker is done with the log.
class JobOver {
 public:
  explicit JobOver(std::shared_ptr<JobsOver> jobs) : jobs_(std::move(jobs)) {}
  JobOver(const JobOver&) = delete;
  JobOver& operator=(const JobOver&) = delete;
  ~JobOver() { jobs_->one_more(); }

 private:
  std::shared_ptr<JobsOver> jobs_;
};

TEST(DetachedWorkers, AFailureThatEndsAJobReachesStandardErrorAndTheLogFile) {
  WaitableLines log_file;
  ErrorStream errors(log_file);
  DetachedWorkers workers(errors);
  testing::internal::CaptureStderr();
  auto over = std::make_shared<JobsOver>();
  workers.spawn([token = std::make_shared<JobOver>(over)] {
    throw std::runtime_error("backend unreachable");
  });
  workers.spawn([token = std::make_shared<JobOver>(over)] { throw 42; });
  const std::vector<std::string> copied = log_file.wait_for(2);
  ASSERT_TRUE(over->wait_for(2));  // the workers are done with the log before it goes
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_THAT(copied, UnorderedElementsAre("worker failed: backend unreachable", "worker failed"));
  EXPECT_TRUE(shown == "worker failed: backend unreachable\nworker failed\n" ||
              shown == "worker failed\nworker failed: backend unreachable\n")
      << shown;
}

}  // namespace
