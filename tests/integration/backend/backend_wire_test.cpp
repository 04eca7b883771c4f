// The wire form of every backend request, checked against a real HTTP server.
#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include "backend/backend_client.h"
#include "loopback_http_server.h"
#include "recording_log_sink.h"

using namespace quorvant;
using namespace quorvant::backend;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

using Request = LoopbackHttpServer::Request;
using Answer = LoopbackHttpServer::Answer;
using Names = std::vector<std::string>;

// JSON has no form for NaN or infinity. The telemetry case puts both in its payload and expects
// 0.0 in their place, also inside an array.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class BackendWire : public ::testing::Test {
 protected:
  BackendClient client_for(const std::string& base) {
    // The second setting is the version that telemetry repeats as "app_version" in its body.
    return BackendClient(Settings{base, "1.2.3"}, Logger(sink, kDaemonLogger));
  }

  // The size check does not stop the test, because a fatal assertion cannot be used in a function
  // that returns a value. With no request recorded, an empty one is returned, so front() is never
  // called on an empty vector.
  Request only_request() const {
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? Request{} : requests.front();
  }

  // `client` is built from the server's URL and the sink, so it has to stay the last of the three.
  LoopbackHttpServer server;
  RecordingLogSink sink;
  BackendClient client = client_for(server.url("/api/daemon"));
};

// One operation with all it should put on the wire and in the log. `headers` holds names in the
// order they are sent, `target` is the path with its query, and an empty `body` marks a request
// without one.
struct WireCase {
  std::string name;
  std::function<void(BackendClient&)> call;
  std::string method;
  std::string target;
  Names headers;
  std::string body;
  Names log;
};

// Telemetry and laps name the rig in a header; the session posts name it in their JSON body and
// have no such header. The lists are compared as a whole, so an added, missing or moved header
// fails the test.
const Names kRigPost{"Host", "x-rig-id", "Content-Type", "Content-Length"};
const Names kSessionPost{"Host", "Content-Type", "Content-Length"};

// Bodies are compared byte for byte, so the order of the keys and the space after each colon and
// comma are part of what is checked.
std::vector<WireCase> wire_cases() {
  return {
      {"telemetry",
       [](BackendClient& c) {
         c.post_telemetry("rig-1", Json{{"speed", kNaN},
                                        {"gear", 3},
                                        {"rpm", Json::array({kInf, 1.5})},
                                        {"track_name", "Spa"},
                                        {"session_lap_num", 2}});
       },
       "POST",
       "/api/daemon/telemetry",
       kRigPost,
       R"({"status": "online", "current_session_id": null, "telemetry": {"speed": 0.0, )"
       R"("gear": 3, "rpm": [0.0, 1.5], "track_name": "Spa", "session_lap_num": 2}, )"
       R"("app_version": "1.2.3"})",
       {}},
      {"lap",
       [](BackendClient& c) {
         c.post_lap("rig-1", Json{{"lap_time_sec", 83.25},
                                  {"track_name", "N\u00fcrburgring"},
                                  {"track_layout", ""},
                                  {"car_name", "BMW M4 GT3"},
                                  {"lap_number", 4},
                                  {"is_valid", true}});
       },
       "POST",
       "/api/daemon/laps",
       kRigPost,
       R"({"lap_time_sec": 83.25, "track_name": "N\u00fcrburgring", "track_layout": "", )"
       R"("car_name": "BMW M4 GT3", "lap_number": 4, "is_valid": true})",
       {"INFO:Plexaro-Daemon:Lap successfully submitted to Local API."}},
      {"session_start",
       [](BackendClient& c) { c.post_session_event("start", "rig-1"); },
       "POST",
       "/api/daemon/session/start",
       kSessionPost,
       R"({"rig_id": "rig-1"})",
       {"INFO:Plexaro-Daemon:Session start event submitted."}},
      {"session_end",
       [](BackendClient& c) { c.post_session_event("end", "rig-1"); },
       "POST",
       "/api/daemon/session/end",
       kSessionPost,
       R"({"rig_id": "rig-1"})",
       {"INFO:Plexaro-Daemon:Session end event submitted."}},
      {"advance",
       [](BackendClient& c) { c.post_session_advance("rig-1"); },
       "POST",
       "/api/daemon/session/advance",
       kSessionPost,
       R"({"rig_id": "rig-1"})",
       {"INFO:Plexaro-Daemon:Queue advanced \u2014 no more drivers in queue."}},
      {"missed",
       [](BackendClient& c) { c.post_session_missed("rig-1"); },
       "POST",
       "/api/daemon/session/missed",
       kSessionPost,
       R"({"rig_id": "rig-1"})",
       {"INFO:Plexaro-Daemon:Missed session successful. Driver sent to back of queue."}},
      {"status",
       [](BackendClient& c) { c.get_session_status("rig-1", "Spa", "BMW M4"); },
       "GET",
       "/api/daemon/session/status?rig_id=rig-1&track=Spa&car=BMW%20M4",
       {"Host"},
       "",
       {}},
  };
}

TEST_F(BackendWire, EveryOperationSendsItsMethodTargetHeadersAndBody) {
  for (const auto& c : wire_cases()) {
    SCOPED_TRACE(c.name);
    // A server, log and client of its own for each case let the count of one request and the exact
    // log lines apply to this operation alone.
    LoopbackHttpServer fresh;
    RecordingLogSink log;
    BackendClient fresh_client(Settings{fresh.url("/api/daemon"), "1.2.3"},
                               Logger(log, kDaemonLogger));
    c.call(fresh_client);

    const auto requests = fresh.requests();
    // A fatal check, since front() on an empty list would be undefined behaviour.
    ASSERT_EQ(requests.size(), 1u);
    const Request& r = requests.front();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.header_names(), c.headers);
    EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(fresh.port()));
    // The status request is the one case with an empty body; these headers belong to the posts.
    if (!c.body.empty()) {
      // header() gives "" for a header that was not sent, which is what the session posts must
      // show.
      EXPECT_EQ(r.header("x-rig-id"), c.headers == kRigPost ? "rig-1" : "");
      EXPECT_EQ(r.header("Content-Type"), "application/json");
      // The length is in bytes, which is what size() gives.
      EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size()));
    }
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(log.lines(), c.log);
  }
}

TEST_F(BackendWire, StatusRequestReturnsTheAnswerObject) {
  server.answer_next(Answer::json(R"({"has_active_session": true, "session_id": 12})"));
  // Empty names are not dropped: `track` and `car` still appear in the query with nothing after
  // the equals sign.
  const Json answer = client.get_session_status("rig-1", "", "");
  EXPECT_EQ(answer, Json::parse(R"({"has_active_session": true, "session_id": 12})"));
  EXPECT_EQ(only_request().target, "/api/daemon/session/status?rig_id=rig-1&track=&car=");
}

struct QueryCase {
  std::string rig_id, track, car;
  std::string query;
};

TEST_F(BackendWire, StatusQueryIsPercentEncodedAndDecodesToTheSameNames) {
  const std::vector<QueryCase> cases = {
      {"rig-1", "Circuit de Spa-Francorchamps", "Porsche 911 GT3 R",
       "?rig_id=rig-1&track=Circuit%20de%20Spa-Francorchamps&car=Porsche%20911%20GT3%20R"},
      {"rig 1", "A&B#C+D/E=F?G", "100%",
       "?rig_id=rig%201&track=A%26B%23C%2BD%2FE%3DF%3FG&car=100%25"},
      {"rig-1", "N\u00fcrburgring", "\u9234\u9e7f",
       "?rig_id=rig-1&track=N%C3%BCrburgring&car=%E9%88%B4%E9%B9%BF"},
      {"~._-azAZ09", "", "", "?rig_id=~._-azAZ09&track=&car="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    LoopbackHttpServer fresh;
    BackendClient fresh_client(Settings{fresh.url("/api/daemon")}, Logger(sink, kDaemonLogger));
    fresh_client.get_session_status(c.rig_id, c.track, c.car);
    const auto requests = fresh.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/daemon/session/status" + c.query);

    // What the backend reads once it decodes the query.
    const auto url = boost::urls::parse_origin_form(requests[0].target);
    ASSERT_TRUE(url.has_value());
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& p : url->params()) params.emplace_back(p.key, p.value);
    EXPECT_EQ(params, (std::vector<std::pair<std::string, std::string>>{
                          {"rig_id", c.rig_id}, {"track", c.track}, {"car", c.car}}));
  }
}

TEST_F(BackendWire, BaseUrlIsUsedVerbatim) {
  // The path is simply joined to the end of the base: a slash at the end gives two in a row, and
  // after "?x=1" the path lands in the query. No base is tidied up first.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/daemon/", "/api/daemon//laps"},
      {"", "/laps"},
      {"/prefix?x=1", "/prefix?x=1/laps"},
  };
  for (const auto& [base_path, target] : cases) {
    SCOPED_TRACE(base_path);
    LoopbackHttpServer fresh;
    BackendClient fresh_client(Settings{fresh.url(base_path)}, Logger(sink, kDaemonLogger));
    fresh_client.post_lap("rig-1", Json::object());
    const auto requests = fresh.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, target);
  }
}

TEST_F(BackendWire, AdvanceLogsTheNextDriverWhenTheAnswerNamesOne) {
  // A string is logged without its quotes and a number as its digits. Null, zero, false and a
  // missing key all mean that nobody is next.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"next_driver": "session-42", "other": 1})", "next driver session: session-42"},
      {R"({"next_driver": 17})", "next driver session: 17"},
      {R"({"next_driver": null})", "no more drivers in queue."},
      {R"({"next_driver": 0})", "no more drivers in queue."},
      {R"({"next_driver": false})", "no more drivers in queue."},
      {R"({})", "no more drivers in queue."},
  };
  for (const auto& [body, tail] : cases) {
    SCOPED_TRACE(body);
    sink.clear();
    server.answer_next(Answer::json(body));
    client.post_session_advance("rig-1");
    EXPECT_EQ(sink.lines(), Names{"INFO:Plexaro-Daemon:Queue advanced \u2014 " + tail});
  }
}

TEST_F(BackendWire, RigIdThatCannotBeAHeaderValueFailsTheRigHeaderPostsBeforeSending) {
  // These ids hold control characters or have a space or tab at an end. The one with a NUL needs
  // its length given, because a string built from a plain literal would stop at "rig".
  for (const std::string& rig_id :
       std::vector<std::string>{"rig\r\nX-Evil: 1", "rig\n", " rig", "\trig", "rig ", "rig\t",
                                std::string("rig\0x", 5), "rig\x7f"}) {
    // Dumped as JSON so that control characters show up as escapes in the failure output.
    SCOPED_TRACE(Json(rig_id).dump());
    sink.clear();
    client.post_telemetry(rig_id, Json::object());
    EXPECT_TRUE(sink.lines().empty());
    client.post_lap(rig_id, Json::object());
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].rfind("ERROR:Plexaro-Daemon:Failed to submit lap: ", 0), 0u);
    EXPECT_NE(sink.lines()[0].find("x-rig-id"), std::string::npos);
    // The message may not repeat a line break from the id, which would split one log entry in two.
    EXPECT_EQ(sink.lines()[0].find('\n'), std::string::npos);
  }
  // Checked before the session request below, which does connect. After eight ids and two posts
  // for each, nothing may have reached the server.
  EXPECT_EQ(server.connections(), 0);

  // The session requests carry the rig id in their JSON body, where it fits.
  client.post_session_event("start", "rig\r\n1");
  // The expected text is a raw string: the line break arrives as the escapes \r\n inside the JSON
  // string.
  EXPECT_EQ(only_request().body, R"({"rig_id": "rig\r\n1"})");
}

TEST_F(BackendWire, NonAsciiRigIdGoesInTheHeaderAsUtf8Bytes) {
  client.post_telemetry("Rig-Z\u00fcrich", Json::object());
  EXPECT_EQ(only_request().header("x-rig-id"), "Rig-Z\xc3\xbcrich");
}

// Answers that keep trickling in, each piece well inside the time-out of a
// wait: the whole exchange is bound at ten times the request's time-out, and
// past it the request fails as any time-out does.
struct TrickleCase {
  std::string name;
  std::vector<std::pair<double, std::string>> pieces;
};

// `text` one byte at a time, 40 ms apart (a time-out of 100 ms never fires).
std::vector<std::pair<double, std::string>> trickled(const std::string& head,
                                                     const std::string& text) {
  // The head goes out at once as a single piece. It may be empty, as in the case where the head
  // itself is what trickles.
  std::vector<std::pair<double, std::string>> pieces{{0.0, head}};
  for (const char c : text) pieces.emplace_back(0.04, std::string(1, c));
  return pieces;
}

TEST_F(BackendWire, ATricklingAnswerFailsAtTenTimesTheTimeOut) {
  using namespace std::chrono_literals;
  // 200 bytes at 40 ms each take 8 s, far longer than the 1 s bound, so no answer can finish in
  // time.
  const std::string body(200, ' ');
  const std::vector<TrickleCase> trickles = {
      {"body", trickled("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n", body)},
      {"head", trickled("", "HTTP/1.1 200 OK\r\nX-Slow: " + body + "\r\n\r\n{}")},
      {"interim answers",
       [] {
         std::vector<std::pair<double, std::string>> pieces;
         // Each piece is a complete interim answer, after which HTTP lets the final one still
         // follow. A client that started its time anew with each of them would go on waiting.
         for (int i = 0; i < 200; ++i) pieces.emplace_back(0.04, "HTTP/1.1 100 Continue\r\n\r\n");
         return pieces;
       }()},
  };
  struct Operation {
    std::string name;
    std::function<std::string(BackendClient&)> failure;  // the line logged, or the error
  };
  const std::vector<Operation> operations = {
      {"lap",
       [&](BackendClient& c) {
         c.post_lap("rig-1", Json::object());
         return sink.lines().empty() ? std::string() : sink.lines().back();
       }},
      {"status",
       [](BackendClient& c) {
         try {
           c.get_session_status("rig-1", "Spa", "Car");
         } catch (const std::runtime_error& error) {
           return std::string(error.what());
         }
         return std::string();
       }},
      {"telemetry",
       [&](BackendClient& c) {
         c.post_telemetry("rig-1", Json::object());
         // Telemetry logs nothing when it fails, so "silent" stands for an empty log; what remains
         // to check for it is how long the call took.
         return sink.lines().empty() ? std::string("silent") : sink.lines().back();
       }},
  };
  const std::map<std::string, std::string> expected = {
      {"lap",
       "ERROR:Plexaro-Daemon:Failed to submit lap: Timed out after 1000 ms in all waiting "
       "for the answer from " +
           server.url("/api/daemon/laps")},
      {"status", "Timed out after 1000 ms in all waiting for the answer from " +
                     server.url("/api/daemon/session/status?rig_id=rig-1&track=Spa&car=Car")},
      {"telemetry", "silent"},
  };
  // Ten times 100 ms gives the 1000 ms named in the expected messages. The words "in all" tell
  // this bound from the time-out of a single wait.
  BackendClient quick(Settings{server.url("/api/daemon")}, Logger(sink, kDaemonLogger),
                      BackendTimeouts{100ms, 100ms, 100ms, 100ms, 100ms, 100ms});
  for (std::size_t i = 0; i < trickles.size(); ++i) {
    // Each trickle meets each operation once, over three rounds.
    const TrickleCase& trickle = trickles[i];
    // The shared index pairs the slow body with the lap, the slow head with the status request and
    // the interim answers with telemetry, so there must be at least as many operations as
    // trickles.
    const Operation& operation = operations[i];
    SCOPED_TRACE(trickle.name + " / " + operation.name);
    sink.clear();
    server.answer_next(Answer::raw(trickle.pieces));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(operation.failure(quick), expected.at(operation.name));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 950ms);  // the timer counts in whole milliseconds
    // The full trickle would take about 8 s, so staying under 3 s shows that the bound ended the
    // request, with room for a slow machine.
    EXPECT_LT(took, 3000ms) << "a request must not outlive its bound by much";
  }
}

}  // namespace
