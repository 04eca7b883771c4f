// Each backend request is counted once in the metrics, by its kind and how it
// ended, and timed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "backend/backend_client.h"
#include "core/metrics.h"
#include "loopback_http_server.h"
#include "recording_log_sink.h"

using namespace quorvant;
using namespace quorvant::backend;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;
using Answer = LoopbackHttpServer::Answer;

BackendTimeouts short_timeouts() {
  // Shorter than in the failure tests, because the silent server makes all seven calls wait for
  // their time-out one after another.
  constexpr auto t = 100ms;
  return {t, t, t, t, t, t};
}

struct Call {
  BackendKind kind;
  std::function<void(BackendClient&)> run;
};

// The order matters: a test below picks the status request as kCalls[6]. That entry swallows its
// exception, since the status request reports failure by throwing and the loop must go on to check
// the counters.
const Call kCalls[] = {
    {BackendKind::telemetry, [](BackendClient& c) { c.post_telemetry("rig-1", Json::object()); }},
    {BackendKind::lap, [](BackendClient& c) { c.post_lap("rig-1", Json::object()); }},
    {BackendKind::start, [](BackendClient& c) { c.post_session_event("start", "rig-1"); }},
    {BackendKind::end, [](BackendClient& c) { c.post_session_event("end", "rig-1"); }},
    {BackendKind::advance, [](BackendClient& c) { c.post_session_advance("rig-1"); }},
    {BackendKind::missed, [](BackendClient& c) { c.post_session_missed("rig-1"); }},
    {BackendKind::status,
     [](BackendClient& c) {
       try {
         c.get_session_status("rig-1", "Spa", "Car");
       } catch (const std::exception&) {
       }
     }},
};

// The metrics are shared by the whole process and keep what earlier tests counted, so callers
// compare the values before and after a call, never the totals.
std::uint64_t counted(BackendKind kind, BackendOutcome outcome) {
  return metrics().backend_requests(kind, outcome).value();
}

// Runs every call against `answer` and checks each was counted once as
// `outcome`, and timed.
void expect_counted_as(LoopbackHttpServer& server, const Answer& answer, BackendOutcome outcome) {
  RecordingLogSink sink;
  BackendClient client(Settings{server.url("/api")}, Logger(sink, kDaemonLogger), short_timeouts());
  server.answer_always(answer);
  for (const Call& call : kCalls) {
    // The enum value serves as index into the label table, so a failure names the kind of request.
    SCOPED_TRACE(LabelValues<BackendKind>::values[static_cast<std::size_t>(call.kind)]);
    const std::uint64_t before = counted(call.kind, outcome);
    const std::uint64_t timed = metrics().backend_duration.count();
    call.run(client);
    EXPECT_EQ(counted(call.kind, outcome) - before, 1u);
    EXPECT_EQ(metrics().backend_duration.count() - timed, 1u);
  }
}

TEST(BackendMetrics, AnswersAreCountedByTheirOutcome) {
  LoopbackHttpServer server;
  expect_counted_as(server, Answer::json("{}"), BackendOutcome::answered);
  expect_counted_as(server, Answer::with_status(503, "Busy"), BackendOutcome::error_status);
  // An answer of 302 counts as an error status here, although the client logs such an answer as a
  // success.
  expect_counted_as(server, Answer::with_status(302, "Found"), BackendOutcome::error_status);
  expect_counted_as(server, Answer::raw({{0, "not http at all\r\n\r\n"}}),
                    BackendOutcome::bad_answer);
}

TEST(BackendMetrics, AnAnswerThatIsNotTheJsonExpectedIsABadAnswer) {
  LoopbackHttpServer server;
  RecordingLogSink sink;
  BackendClient client(Settings{server.url("/api")}, Logger(sink, kDaemonLogger));
  server.answer_always(Answer::json("[1, 2]"));
  // Both counters are read first, to show that the request moves from one outcome to the other and
  // is not counted under both.
  const std::uint64_t bad = counted(BackendKind::status, BackendOutcome::bad_answer),
                      answered = counted(BackendKind::status, BackendOutcome::answered);
  // The status request is used because it reads the body it gets: an array is valid JSON, but not
  // the object it needs.
  kCalls[6].run(client);
  EXPECT_EQ(counted(BackendKind::status, BackendOutcome::bad_answer) - bad, 1u);
  EXPECT_EQ(counted(BackendKind::status, BackendOutcome::answered) - answered, 0u);
}

TEST(BackendMetrics, ABackendThatIsDownOrSilentIsCountedSo) {
  LoopbackHttpServer silent;
  // Telemetry is covered too: it logs nothing on a time-out, so the counter is where its failure
  // can be seen.
  expect_counted_as(silent, Answer::silence(), BackendOutcome::timeout);
  const std::uint64_t before = counted(BackendKind::lap, BackendOutcome::refused);
  std::string closed;
  {
    // Destroying this server frees its port, so the request below is refused instead of timing
    // out.
    const LoopbackHttpServer gone;
    closed = gone.url("/api");
  }
  RecordingLogSink sink;
  BackendClient client(Settings{closed}, Logger(sink, kDaemonLogger), short_timeouts());
  client.post_lap("rig-1", Json::object());
  EXPECT_EQ(counted(BackendKind::lap, BackendOutcome::refused) - before, 1u);
}

}  // namespace
