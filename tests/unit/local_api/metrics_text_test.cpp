// The metrics' text: the exposition format's rules on a registry with
// figures in it, and the cells' values as a scrape writes them.
#include "local_api/metrics_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/metrics.h"
#include "metrics_format.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;
using namespace quorvant::testing;
using ::testing::IsEmpty;

namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(MetricsText, AFreshRegistryIsSoundAndHoldsEverySeriesAtZero) {
  const Metrics metrics;
  const std::string text = metrics_text(metrics);
  EXPECT_THAT(metrics_format_faults(text), IsEmpty()) << text;
  const auto values = metrics_values(text);
  EXPECT_EQ(values.at("quorvant_simulator_ticks_total"), 0);
  EXPECT_EQ(values.at(R"(quorvant_backend_requests_total{kind="missed",outcome="timeout"})"), 0);
  EXPECT_EQ(values.at(R"(quorvant_daemon_last_restart_info{reason="none"})"), 1);
  EXPECT_EQ(values.at(R"(quorvant_simulator_tick_duration_seconds_bucket{le="+Inf"})"), 0);
}

TEST(MetricsText, NamesAreUniqueAndEveryMetricHasHelp) {
  const Metrics metrics;
  std::set<std::string_view> names;
  for (const auto& row : metrics.rows()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_TRUE(row.name.starts_with("quorvant_")) << row.name;
    EXPECT_FALSE(row.help.empty()) << row.name;
  }
}

TEST(MetricsText, CellsAreWrittenWithTheirLabels) {
  Metrics metrics;
  metrics.ticks.add(41);
  metrics.ticks.add();
  metrics.simulator_connected.set(1);
  metrics.stream_clients[StreamTransport::websocket].add(2);
  metrics.stream_clients[StreamTransport::websocket].add(-1);
  metrics.backend_requests(BackendKind::lap, BackendOutcome::refused).add();
  metrics.log_lines[LogLevel::warning].add(3);
  metrics.http_requests(http_path_label("/stream?fields=Speed"), http_status_label(426)).add();
  metrics.http_requests(http_path_label("/nowhere"), http_status_label(418)).add();
  const auto values = metrics_values(metrics_text(metrics));
  EXPECT_EQ(values.at("quorvant_simulator_ticks_total"), 42);
  EXPECT_EQ(values.at("quorvant_simulator_connected"), 1);
  EXPECT_EQ(values.at(R"(quorvant_stream_clients{transport="websocket"})"), 1);
  EXPECT_EQ(values.at(R"(quorvant_backend_requests_total{kind="lap",outcome="refused"})"), 1);
  EXPECT_EQ(values.at(R"(quorvant_backend_requests_total{kind="lap",outcome="answered"})"), 0);
  EXPECT_EQ(values.at(R"(quorvant_log_lines_total{level="warning"})"), 3);
  EXPECT_EQ(values.at(R"(quorvant_http_requests_total{path="/stream",status="426"})"), 1);
  EXPECT_EQ(values.at(R"(quorvant_http_requests_total{path="other",status="other"})"), 1);
}

// A duration on a bound falls in that bucket; buckets are cumulative, +Inf
// takes what is above the last bound and the sum is in seconds.
TEST(MetricsText, HistogramsAreCumulativeInSecondsWithInfAsTheirCount) {
  Metrics metrics;
  for (const std::int64_t ns : {kMs / 4, kMs, kMs + 1, 30 * kMs, 5000 * kMs})
    metrics.tick_duration.observe_ns(ns);
  const std::string text = metrics_text(metrics);
  EXPECT_THAT(metrics_format_faults(text), IsEmpty());
  const auto values = metrics_values(text);
  const std::string name = "quorvant_simulator_tick_duration_seconds";
  EXPECT_EQ(values.at(name + R"(_bucket{le="0.0005"})"), 1);
  EXPECT_EQ(values.at(name + R"(_bucket{le="0.001"})"), 2);
  EXPECT_EQ(values.at(name + R"(_bucket{le="0.0025"})"), 3);
  EXPECT_EQ(values.at(name + R"(_bucket{le="0.025"})"), 3);
  EXPECT_EQ(values.at(name + R"(_bucket{le="0.05"})"), 4);
  EXPECT_EQ(values.at(name + R"(_bucket{le="1"})"), 4);
  EXPECT_EQ(values.at(name + R"(_bucket{le="+Inf"})"), 5);
  EXPECT_EQ(values.at(name + "_count"), 5);
  EXPECT_NEAR(values.at(name + "_sum"), 5.032250001, 1e-12);
}

TEST(MetricsText, RunTimeLabelValuesAreEscaped) {
  Metrics metrics;
  metrics.build_info.set({"1.0.0", "a \"quoted\"\\path\nnext"});
  metrics.last_restart.set({"crash"});
  const std::string text = metrics_text(metrics);
  EXPECT_THAT(
      text,
      ::testing::HasSubstr(
          R"(quorvant_daemon_build_info{version="1.0.0",app_version="a \"quoted\"\\path\nnext"} 1)"));
  EXPECT_THAT(metrics_format_faults(text), IsEmpty());
  EXPECT_EQ(metrics_values(text).at(R"(quorvant_daemon_last_restart_info{reason="crash"})"), 1);
}

TEST(MetricsText, TheFormatCheckFindsWhatPromtoolLetsPass) {
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"a series twice", "# HELP a_total x\n# TYPE a_total counter\na_total 1\na_total 2\n"},
      {"no +Inf", "# HELP h x\n# TYPE h histogram\nh_bucket{le=\"1\"} 1\nh_sum 1\nh_count 1\n"},
      {"+Inf differs",
       "# HELP h x\n# TYPE h histogram\nh_bucket{le=\"1\"} 1\nh_bucket{le=\"+Inf\"} 2\n"
       "h_sum 1\nh_count 3\n"},
      {"le not rising",
       "# HELP h x\n# TYPE h histogram\nh_bucket{le=\"2\"} 1\nh_bucket{le=\"1\"} 1\n"
       "h_bucket{le=\"+Inf\"} 1\nh_sum 1\nh_count 1\n"},
      {"a bad escape", "# HELP g x\n# TYPE g gauge\ng{l=\"a\\tb\"} 1\n"},
      {"no TYPE", "# HELP g x\ng 1\n"},
      {"a counter without _total", "# HELP c x\n# TYPE c counter\nc 1\n"},
  };
  for (const Case& c : cases)
    EXPECT_THAT(metrics_format_faults(c.text), ::testing::Not(IsEmpty())) << c.what;
}

TEST(MetricsText, TheAnswerIsTheTextWithTheFormatsType) {
  const Metrics metrics;
  const Answer answer = metrics_answer(metrics);
  EXPECT_EQ(answer.status, 200u);
  ASSERT_EQ(answer.headers.size(), 2u);
  EXPECT_EQ(answer.headers[0].name, "Content-Type");
  EXPECT_EQ(answer.headers[0].value, "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(answer.headers[1].value, std::to_string(answer.body.size()));
  EXPECT_EQ(answer.body, metrics_text(metrics));
}

}  // namespace
