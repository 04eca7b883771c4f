// GET /metrics on the server: the same head and a sound text on both ways an
// answer is made, and the requests it counts.
#include "core/metrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "local_api/metrics_text.h"
#include "local_api_fixture.h"
#include "metrics_format.h"

using namespace quorvant;
using namespace quorvant::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr std::string_view kGetMetrics = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

double counted(std::string_view series) {
  return metrics_values(local_api::metrics_text(core::metrics())).at(std::string(series));
}

TEST_F(LocalApiTest, MetricsAnswerTheSameWayHoweverTheRequestComes) {
  for (const Cut cut : kEveryCut) {
    SCOPED_TRACE(cut_name(cut));
    const RawAnswer answer = split_answer(round_trip(port, kGetMetrics, cut));
    EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK");
    EXPECT_THAT(answer.header_names(),
                ElementsAre("Server", "Date", "Content-Type", "Content-Length"));
    EXPECT_EQ(answer.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body.size()));
    EXPECT_THAT(metrics_format_faults(answer.body), IsEmpty());
  }
}

TEST_F(LocalApiTest, RequestsAreCountedByPathAndStatusAndStatusIsTimed) {
  const auto status_ok = R"(quorvant_http_requests_total{path="/status",status="200"})";
  const auto unknown = R"(quorvant_http_requests_total{path="other",status="404"})";
  const auto timed = "quorvant_http_status_duration_seconds_count";
  const double before_ok = counted(status_ok), before_unknown = counted(unknown),
               before_timed = counted(timed);
  get("/status");
  get("/status");
  get("/nowhere");
  EXPECT_EQ(counted(status_ok) - before_ok, 2);
  EXPECT_EQ(counted(unknown) - before_unknown, 1);
  EXPECT_EQ(counted(timed) - before_timed, 2);
}

// The HTTP layer's own answers are counted too.
TEST_F(LocalApiTest, AnswersOfTheWireItselfAreCounted) {
  const auto too_large = R"(quorvant_http_requests_total{path="/setup",status="413"})";
  const auto unreadable = R"(quorvant_http_requests_total{path="other",status="400"})";
  const double before_large = counted(too_large), before_unreadable = counted(unreadable);
  EXPECT_EQ(
      split_answer(round_trip(port, "POST /setup HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n"))
          .status_line,
      "HTTP/1.0 413 Payload Too Large");
  EXPECT_EQ(split_answer(round_trip(port, "NOT HTTP\r\n\r\n")).status_line.substr(0, 12),
            "HTTP/1.0 400");
  EXPECT_EQ(counted(too_large) - before_large, 1);
  EXPECT_EQ(counted(unreadable) - before_unreadable, 1);
}

TEST_F(LocalApiTest, AConnectionWaitingForItsRequestIsCountedOpenUntilItCloses) {
  const core::Gauge& open = core::metrics().connections_open;
  const std::int64_t before = open.value();
  const auto soon = [&](std::int64_t expected) {
    for (int i = 0; i < 400 && open.value() != expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return open.value();
  };
  {
    RawClient idle(port);
    EXPECT_EQ(soon(before + 1), before + 1);
  }
  EXPECT_EQ(soon(before), before);
}

TEST_F(LocalApiTest, AScrapePassesPromtool) {
#ifdef _WIN32
  GTEST_SKIP() << "promtool runs on the build machine";
#endif
  const RawAnswer answer = get_answer("/metrics");
  EXPECT_EQ(promtool_check_metrics(answer.body), "");
}

}  // namespace
