/*
 * Updates metrics from eight threads and through the logger, then compares the totals. The first
 * test owns its Metrics and can expect exact figures, while the second reads the process-wide
 * metrics() and so compares changes.
 */
#include "core/metrics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/logging.h"

using namespace quorvant::core;

namespace {

// Counts from many threads at once are all kept, without a lock.
TEST(Metrics, UpdatesFromManyThreadsAreAllCounted) {
  Metrics metrics;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&metrics] {
      for (int i = 0; i < 10'000; ++i) {
        metrics.ticks.add();
        metrics.stream_clients[StreamTransport::sse].add(1);
        metrics.backend_duration.observe_ns(i * 1000);
        // Undoes the add(1) above in the same thread, so the gauge must end at 0 however the
        // threads interleave.
        metrics.stream_clients[StreamTransport::sse].add(-1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(metrics.ticks.value(), 80'000u);
  EXPECT_EQ(metrics.stream_clients[StreamTransport::sse].value(), 0);
  EXPECT_EQ(metrics.backend_duration.count(), 80'000u);
  // One thread's i from 0 to 9'999 add up to 49'995'000; times 1000 ns and 8 threads that is
  // 399'960'000'000, too large for 32 bits.
  EXPECT_EQ(metrics.backend_duration.sum_ns(), 8ull * 1000ull * (9'999ull * 10'000ull / 2));
}

TEST(Metrics, EveryLogLineIsCountedByItsLevel) {
  StdoutLogSink sink;
  const Logger log(sink, kDaemonLogger);
  auto& lines = metrics().log_lines;
  const auto infos = lines[LogLevel::info].value(), warnings = lines[LogLevel::warning].value(),
             errors = lines[LogLevel::error].value();
  log.info("counted");
  log.warning("counted");
  log.warning("counted");
  EXPECT_EQ(lines[LogLevel::info].value() - infos, 1u);
  EXPECT_EQ(lines[LogLevel::warning].value() - warnings, 2u);
  EXPECT_EQ(lines[LogLevel::error].value() - errors, 0u);
}

}  // namespace
