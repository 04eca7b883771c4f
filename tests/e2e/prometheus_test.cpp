// A real Prometheus scrapes the daemon on the emulator rig every second and
// sees its figures move as the rig's road goes on; every scrape the test
// takes itself passes promtool and the format rules promtool leaves out.
#include <gmock/gmock.h>

#include "backend/http_exchange.h"
#include "metrics_format.h"
#include "prometheus_server.h"
#include "rig_test.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;

class Monitoring : public RigTest {
 protected:
  // GET /metrics from the daemon, checked as a scrape must be; its text.
  std::string checked_scrape() {
    const auto answer =
        backend::exchange_http({"GET", "http://127.0.0.1:3009/metrics", {}, {}}, 3s);
    EXPECT_EQ(answer.status, 200);
    EXPECT_THAT(metrics_format_faults(answer.body), IsEmpty());
    EXPECT_EQ(promtool_check_metrics(answer.body), "");
    // Nothing of the venue's people or secrets.
    for (const char* secret : {"rig-e2e", "Ana", "Authorization"})
      EXPECT_EQ(answer.body.find(secret), std::string::npos) << secret;
    return answer.body;
  }

  // Waits (at most `timeout`) until Prometheus has `query` at `at_least` or more.
  bool prometheus_sees(const std::string& query, double at_least,
                       std::chrono::milliseconds timeout = 10s) {
    return eventually(
        [&] {
          const auto value = prometheus->value(query);
          return value && *value >= at_least;
        },
        timeout);
  }

  std::optional<PrometheusServer> prometheus;
};

TEST_F(Monitoring, PrometheusSeesTheRigsFiguresMoveAsItsRoadGoesOn) {
  prometheus.emplace(home_.path() / "prometheus");
  start_backend();
  add_drivers({{{"name", "Ana"}, {"session_limits", short_limits()}}});
  start_sim({"--lap-seconds", "4"});
  start_daemon("rig-e2e");
  ASSERT_TRUE(prometheus_sees(R"(up{job="rig"})", 1));
  checked_scrape();

  // Ticks rise between two scrapes.
  ASSERT_TRUE(prometheus_sees("quorvant_simulator_ticks_total", 1));
  const double ticks = *prometheus->value("quorvant_simulator_ticks_total");
  ASSERT_TRUE(prometheus_sees("quorvant_simulator_ticks_total", ticks + 10));
  EXPECT_EQ(prometheus->value("quorvant_simulator_connected"), 1);

  // A session opened and its clock started, and a lap.
  ASSERT_TRUE(eventually([&] { return status()["session_active"] == true; }, 10s));
  enter_car(short_limits());
  ASSERT_TRUE(prometheus_sees("quorvant_sessions_opened_total", 1));
  ASSERT_TRUE(prometheus_sees("quorvant_session_clock_starts_total", 1, 15s));
  EXPECT_EQ(prometheus->value("quorvant_session_active"), 1);
  ASSERT_TRUE(prometheus_sees("quorvant_laps_captured_total", 1, 15s));
  ASSERT_TRUE(
      prometheus_sees(R"(quorvant_backend_requests_total{kind="lap",outcome="answered"})", 1));
  checked_scrape();

  // The backend stand-in goes: its requests fail, and Prometheus counts them.
  stop_backend();
  ASSERT_TRUE(prometheus_sees(
      R"(sum(quorvant_backend_requests_total{kind="telemetry",outcome="refused"}))", 1));
  checked_scrape();

  // The simulator goes: the disconnect, during the session.
  stop_sim();
  ASSERT_TRUE(prometheus_sees("quorvant_simulator_disconnects_total", 1, 15s));
  EXPECT_EQ(prometheus->value("quorvant_simulator_connected"), 0);
  EXPECT_EQ(prometheus->value("quorvant_simulator_lost_during_session"), 1);
  const std::string last = checked_scrape();
  EXPECT_EQ(metrics_values(last).at("quorvant_simulator_connected"), 0);
  EXPECT_EQ(prometheus->value(R"(up{job="rig"})"), 1);
}

}  // namespace
