// How the backend client fails: error statuses, answers that are not JSON
// objects, a backend that is down or silent, and bases it must not use.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "backend/backend_client.h"
#include "loopback_http_server.h"
#include "recording_log_sink.h"

using namespace quorvant;
using namespace quorvant::backend;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;
using Answer = LoopbackHttpServer::Answer;
using Names = std::vector<std::string>;

// Short time-outs, so that waiting for a silent server takes half a second.
BackendTimeouts short_timeouts() {
  constexpr auto t = 500ms;
  // All six waits get the same length, so the expected messages can name 500 ms whichever of them
  // runs out.
  return {t, t, t, t, t, t};
}

// GoogleTest builds a new fixture for each test, so request counts, connection counts and log
// lines start at zero. A failure is looked for in two places: the status request throws, while the
// lap and session posts log one line into `sink`. Telemetry does neither, so its tests check that
// the log stays empty.
class BackendFailures : public ::testing::Test {
 protected:
  BackendClient client_for(const std::string& base) {
    // The logger writes to the fixture's sink, so clients made for other bases are checked through
    // the same lines as `client`.
    return BackendClient(Settings{base}, Logger(sink, kDaemonLogger), short_timeouts());
  }

  // The message of the exception that the status request throws, or "".
  std::string status_error(BackendClient& c) {
    // Just std::runtime_error counts as the expected failure; an exception of another kind leaves
    // this function and fails the test. Tests that expect success compare the result with "".
    try {
      c.get_session_status("rig-1", "Spa", "Car");
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

  std::string url(std::string_view path) const {
    return server.url("/api/daemon") + std::string(path);
  }

  // The order of these members matters: `client` is initialised from the server's URL and with a
  // logger on `sink`, so both must exist before it and outlive it.
  LoopbackHttpServer server;
  RecordingLogSink sink;
  BackendClient client = client_for(server.url("/api/daemon"));
};

// Every logging operation with its failure line's beginning.
struct LoggedOperation {
  // The client appends this to its base, so it also ends the URL quoted in the failure line.
  std::string path;
  std::function<void(BackendClient&)> call;
  std::string failure_prefix;
};

// The status request is missing here because it throws instead of logging, and telemetry because
// it fails silently; the tests call those two separately.
std::vector<LoggedOperation> logged_operations() {
  return {
      {"/laps", [](BackendClient& c) { c.post_lap("rig-1", Json::object()); },
       "ERROR:Plexaro-Daemon:Failed to submit lap: "},
      {"/session/start", [](BackendClient& c) { c.post_session_event("start", "rig-1"); },
       "ERROR:Plexaro-Daemon:Failed to submit session start event: "},
      {"/session/advance", [](BackendClient& c) { c.post_session_advance("rig-1"); },
       "ERROR:Plexaro-Daemon:Failed to advance queue: "},
      {"/session/missed", [](BackendClient& c) { c.post_session_missed("rig-1"); },
       "ERROR:Plexaro-Daemon:Failed to post missed session: "},
  };
}

TEST_F(BackendFailures, StatusesFrom400To599FailEveryOperationButTelemetry) {
  struct StatusCase {
    int status;
    std::string reason;
    bool fails;
  };
  // 399 with 400 and 599 with 600 pin both ends of the failing range. Reasons such as "Backend
  // Warming Up" are not the standard phrase for their code, so finding them in the log shows that
  // the text is taken from the answer itself.
  const std::vector<StatusCase> cases = {
      {302, "Found", false},
      {399, "Odd", false},
      {400, "Bad Request", true},
      {404, "Not Found", true},
      {500, "Internal Server Error", true},
      {503, "Backend Warming Up", true},
      {599, "Network Timeout", true},
      {600, "Beyond", false},
  };
  for (const auto& c : cases) {
    for (const auto& op : logged_operations()) {
      SCOPED_TRACE(std::to_string(c.status) + " " + op.path);
      // Without this, lines of the previous operation would break the check for exactly one line.
      sink.clear();
      server.answer_next(Answer::with_status(c.status, c.reason));
      op.call(client);
      ASSERT_EQ(sink.lines().size(), 1u);
      if (c.fails) {
        // For 404 on /laps the line is the lap prefix, then "404 Client Error: Not Found for url:
        // " and the full URL; 503 gives "503 Server Error: Backend Warming Up" in the same place.
        const char* kind = c.status < 500 ? "Client" : "Server";
        EXPECT_EQ(sink.lines()[0], op.failure_prefix + std::to_string(c.status) + " " + kind +
                                       " Error: " + c.reason + " for url: " + url(op.path));
      } else {
        // rfind from position 0 matches at the start of the string and nowhere else, so this asks
        // whether the line begins with "INFO:". A 302 is logged as a success.
        EXPECT_EQ(sink.lines()[0].rfind("INFO:", 0), 0u) << sink.lines()[0];
      }
    }
    SCOPED_TRACE(c.status);
    server.answer_next(Answer::with_status(c.status, c.reason));
    // The status request has no log line to compare, so an empty error must go with the statuses
    // that do not fail.
    const std::string error = status_error(client);
    EXPECT_EQ(error.empty(), !c.fails) << error;
  }
}

TEST_F(BackendFailures, TelemetryIgnoresTheStatusAndIsNeverRetried) {
  // With a standing answer a retry would be served as well, and would show up as a second request
  // in the count below.
  server.answer_always(Answer::with_status(500, "Internal Server Error"));
  client.post_telemetry("rig-1", Json::object());
  EXPECT_TRUE(sink.lines().empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(BackendFailures, AnswersThatMustBeJsonObjects) {
  // The first five bodies do not parse: neither a byte order mark in front nor data behind a NUL
  // is skipped over. The last three are valid JSON but hold an array, a null and a string, which
  // gives the other message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html>Bad gateway</html>", "is not JSON"},
      {"", "is not JSON"},
      {R"({"has_active_session": true)", "is not JSON"},
      {std::string(R"({"has_active_session": true})") + '\0' + "junk", "is not JSON"},
      {"\xEF\xBB\xBF{\"has_active_session\": true}", "is not JSON"},
      {"[1, 2]", "is not a JSON object"},
      {"null", "is not a JSON object"},
      {R"("text")", "is not a JSON object"},
  };
  for (const auto& [body, problem] : cases) {
    SCOPED_TRACE(body);
    sink.clear();
    server.answer_next(Answer::json(body));
    // The status message quotes the whole request URL with its query. The advance line below has
    // no query, because that request carries the rig id in its body.
    EXPECT_EQ(status_error(client), "Answer from " + url("/session/status") +
                                        "?rig_id=rig-1&track=Spa&car=Car " + problem);
    server.answer_next(Answer::json(body));
    client.post_session_advance("rig-1");
    EXPECT_EQ(sink.lines(), Names{"ERROR:Plexaro-Daemon:Failed to advance queue: Answer from " +
                                  url("/session/advance") + " " + problem});
    // Answers of the other posts are not read.
    server.answer_next(Answer::json(body));
    client.post_lap("rig-1", Json::object());
    // The sink still holds the failure line of the advance request, so the lap's own line is the
    // last one.
    EXPECT_EQ(sink.lines().back(), "INFO:Plexaro-Daemon:Lap successfully submitted to Local API.");
  }
}

TEST_F(BackendFailures, AnswerHeadsAreReadUpTo64KiB) {
  // An answer whose head is `size` bytes, with one long header.
  const auto answer_with_head = [](std::size_t size) {
    const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Filler: ";
    const std::string end = "\r\n\r\n";
    // The filler makes up what the fixed parts leave: they take 46 and 4 bytes, so a head of 20480
    // bytes gets 20430 times 'x'. The two bytes of "{}" come after the head and match
    // Content-Length.
    return Answer::raw(
        {{0.0, start + std::string(size - start.size() - end.size(), 'x') + end + "{}"}});
  };
  server.answer_next(answer_with_head(20 * 1024));  // past the HTTP library's usual 8 KiB
  EXPECT_EQ(status_error(client), "");
  // 65 KiB is 66560 bytes, just past the limit of 65536.
  server.answer_next(answer_with_head(65 * 1024));
  EXPECT_NE(status_error(client).find("Bad answer from"), std::string::npos);
}

TEST_F(BackendFailures, BackendDownGivesOneLinePerLoggedOperationAndNothingForTelemetry) {
  std::string base;
  {
    // The server lives just long enough to give a port that was really in use. Once it is
    // destroyed nothing listens there, and a connection attempt is refused at once instead of
    // timing out.
    LoopbackHttpServer gone;
    base = gone.url("/api/daemon");
  }
  BackendClient down = client_for(base);
  down.post_telemetry("rig-1", Json::object());
  EXPECT_TRUE(sink.lines().empty());
  for (const auto& op : logged_operations()) {
    SCOPED_TRACE(op.path);
    sink.clear();
    op.call(down);
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0],
              op.failure_prefix + "Cannot connect to " + base + op.path + ": Connection refused");
  }
  // Compared by its beginning, as the query string and the reason follow.
  EXPECT_EQ(status_error(down).rfind("Cannot connect to " + base + "/session/status?", 0), 0u);
}

TEST_F(BackendFailures, HttpsBaseFailsEveryRequestWithoutSendingIt) {
  // The base points at the running plain HTTP server, so an attempt to connect would succeed and
  // be noticed by the connection count at the end.
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port()) + "/api/daemon";
  BackendClient tls = client_for(base);
  tls.post_telemetry("rig-1", Json::object());
  EXPECT_TRUE(sink.lines().empty());
  for (const auto& op : logged_operations()) {
    sink.clear();
    op.call(tls);
    EXPECT_EQ(sink.lines(), Names{op.failure_prefix +
                                  "HTTPS is not supported (this client has no "
                                  "TLS): " +
                                  base + op.path});
  }
  EXPECT_NE(status_error(tls).find("HTTPS is not supported"), std::string::npos);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(BackendFailures, UnusableBaseUrlsFailClearly) {
  // One base has another scheme, one has no scheme and one has no host. Building the client must
  // not throw for them; the error belongs to the request and has to quote the base, so that a
  // wrong setting can be recognised.
  for (const std::string base : {"ftp://127.0.0.1/api", "not a url", "http:///api/daemon"}) {
    SCOPED_TRACE(base);
    BackendClient bad = client_for(base);
    const std::string error = status_error(bad);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(base), std::string::npos) << error;
  }
}

// Real time: a silent server costs the time-out, not more and not less.
class Stopwatch {
 public:
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  // Timing starts when the object is built, so declare it right before the call to be measured.
  // The steady clock is not moved by changes of the system time.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

TEST_F(BackendFailures, ServerThatAcceptsAndNeverAnswersTimesOut) {
  server.answer_always(Answer::silence());
  Stopwatch telemetry_time;
  client.post_telemetry("rig-1", Json::object());
  // The lower bound sits a little under the 0.5 s time-out to allow for timer rounding; the upper
  // one is wide so that a busy machine does not fail the test.
  EXPECT_GE(telemetry_time.seconds(), 0.45);
  EXPECT_LT(telemetry_time.seconds(), 5.0);
  EXPECT_TRUE(sink.lines().empty());

  client.post_lap("rig-1", Json::object());
  EXPECT_EQ(sink.lines(), Names{"ERROR:Plexaro-Daemon:Failed to submit lap: Timed out after 500 "
                                "ms waiting for the answer from " +
                                url("/laps")});
  EXPECT_EQ(status_error(client), "Timed out after 500 ms waiting for the answer from " +
                                      url("/session/status") + "?rig_id=rig-1&track=Spa&car=Car");
}

TEST_F(BackendFailures, AnswerSlowerThanTheTimeOutFails) {
  // The answer is held back for 2 s, four times the time-out.
  server.answer_next(Answer::json(R"({"has_active_session": false})", 2.0));
  EXPECT_NE(status_error(client).find("Timed out after 500 ms"), std::string::npos);
}

TEST_F(BackendFailures, TimeOutBoundsEachWaitForDataNotTheWholeAnswer) {
  // Five pieces 0.15 s apart: 0.75 s in all, longer than the 0.5 s time-out.
  server.answer_next(Answer::raw({{0.0, "HTTP/1.1 200 OK\r\n"},
                                  {0.15, "Content-Type: application/json\r\n"},
                                  {0.15, "Content-Length: 29\r\n\r\n"},
                                  {0.15, R"({"has_active_session": )"},
                                  {0.15, "false}"}}));
  Stopwatch elapsed;
  EXPECT_EQ(client.get_session_status("rig-1", "", ""),
            Json::parse(R"({"has_active_session": false})"));
  // The four delays of 0.15 s add up to 0.6 s. Getting past 0.5 s without an error shows that the
  // wait starts anew with each piece.
  EXPECT_GE(elapsed.seconds(), 0.5);
}

TEST_F(BackendFailures, AnswersCutShortOrNotHttp) {
  struct RawCase {
    std::string raw;
    std::string error;  // "" for success
  };
  // The second answer promises 100 bytes and delivers 4, the third ends before its first byte, and
  // the last has no HTTP status line. Without a promised length, as in the first, the end of the
  // connection completes the answer.
  const std::vector<RawCase> cases = {
      // No length: the body runs to the end of the connection.
      {"HTTP/1.0 200 OK\r\n\r\n{\"a\": 1}", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\"",
       "Connection to " + url("/session/status?rig_id=rig-1&track=Spa&car=Car") +
           " closed before the answer was complete"},
      {"", "Connection to " + url("/session/status?rig_id=rig-1&track=Spa&car=Car") +
               " closed before the answer was complete"},
      {"SSH-2.0-OpenSSH_9.2\r\n\r\n",
       "Bad answer from " + url("/session/status?rig_id=rig-1&track=Spa&car=Car")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    server.answer_next(Answer::raw({{0.0, c.raw}}));
    const std::string error = status_error(client);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      // Only the beginning is compared, which leaves room for further detail after the URL.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

}  // namespace
