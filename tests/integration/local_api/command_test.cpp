// POST /command: hardware commands and the early end of a session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "local_api_fixture.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A plain pointer, so it has to become a std::string before a literal can be added to it.
constexpr const char* kCommandLog = "INFO:Plexaro-Daemon:Local Command via Overlay (or Mobile): ";

// Follows one command all the way: the answer and the log line come first, and the command itself
// runs only when the test lets the workers go.
TEST_F(LocalApiTest, ACommandIsTakenAtOnceAndRunOnAWorker) {
  const std::string raw =
      round_trip(port, request_with_body("POST", "/command", R"({"command": "reset_car"})"));
  // Compared byte for byte, headers and their order included. This works only because the date is
  // a fixed one.
  EXPECT_EQ(raw,
            "HTTP/1.0 200 OK\r\nServer: QuorvantDaemon\r\nDate: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
            "Content-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n"
            R"({"success": true})");
  EXPECT_THAT(log.lines(), ElementsAre(std::string(kCommandLog) + "reset_car"));
  EXPECT_THAT(commands.executed(), IsEmpty());  // not waited for
  // Exactly one job was waiting; until this call it is queued but not run, which is why the list
  // above is still empty.
  EXPECT_EQ(workers.run_all(), 1);
  ASSERT_EQ(commands.executed().size(), 1u);
  // A request without "args" hands on a JSON null, not an empty object.
  EXPECT_EQ(commands.executed()[0], std::make_pair(std::string("reset_car"), Json(nullptr)));
}

TEST_F(LocalApiTest, CommandsAndTheirArgumentsAreHandedOnUnchanged) {
  const struct {
    const char* body;
    std::string logged_and_executed;
    Json args;
  } cases[] = {
      {R"({"command": "enter_car", "args": {"session_max_minutes": 15, "session_max_laps": null}})",
       "enter_car", Json{{"session_max_minutes", 15}, {"session_max_laps", nullptr}}},
      {R"({"command": "no_such_command", "other": 1})", "no_such_command", nullptr},
      {R"({"command": "Terminate_Session"})", "Terminate_Session", nullptr},
      {R"({"command": 5, "args": [1, 2.5]})", "5", Json::array({1, 2.5})},
      {R"({"command": ["a", "\u00e9"]})", R"(["a", "\u00e9"])", nullptr},
      {R"({"command": true})", "true", nullptr},
      // Integers too large for 64 bits keep their digits; floats are written
      // in their shortest form, as everywhere.
      {R"({"command": 123456789012345678901234567890})", "123456789012345678901234567890", nullptr},
      {R"({"command": -99999999999999999999})", "-99999999999999999999", nullptr},
      {R"({"command": 18446744073709551615})", "18446744073709551615", nullptr},
      {R"({"command": [18446744073709551616, 1.50, 1E2, {"n": 1e29}]})",
       R"([18446744073709551616, 1.5, 100.0, {"n": 1e+29}])", nullptr},
      {R"({"command": 1, "command": {"big": 100000000000000000000}})",
       R"({"big": 100000000000000000000})", nullptr},
  };
  for (const auto& c : cases) {
    log.clear();
    EXPECT_EQ(post("/command", c.body).body, R"({"success": true})") << c.body;
    EXPECT_THAT(log.lines(), ElementsAre(kCommandLog + c.logged_and_executed));
    // The log is cleared for each case but the executed commands pile up, so the check is for one
    // more than before.
    const auto before = commands.executed().size();
    workers.run_all();
    ASSERT_EQ(commands.executed().size(), before + 1) << c.body;
    EXPECT_EQ(commands.executed().back().first, c.logged_and_executed);
    EXPECT_EQ(commands.executed().back().second, c.args) << c.body;
  }
  // "Terminate_Session" was among the cases: the name is matched with its case, so this spelling
  // goes to the executor like an unknown command and starts no kick.
  EXPECT_THAT(kicks.kicks(), IsEmpty());
}

// A missing, null, false, zero or empty command is answered as a success but is neither logged nor
// handed to a worker. "args" without a command does not change that.
TEST_F(LocalApiTest, AFalsyCommandIsAnsweredAndStartsNothing) {
  for (const char* body :
       {"{}", R"({"command": ""})", R"({"command": null})", R"({"command": false})",
        R"({"command": 0})", R"({"command": 0.0})", R"({"command": []})", R"({"command": {}})",
        R"({"args": {"session_max_minutes": 5}})"}) {
    const RawAnswer answer = post("/command", body);
    EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK") << body;
    EXPECT_EQ(answer.body, R"({"success": true})") << body;
  }
  EXPECT_THAT(log.lines(), IsEmpty());
  EXPECT_EQ(workers.spawned(), 0);
}

TEST_F(LocalApiTest, ABodyThatIsNoJsonObjectIsAnswered500AndLogged) {
  const std::string bare_500 =
      "HTTP/1.0 500 Internal Server Error\r\nServer: QuorvantDaemon\r\n"
      "Date: Tue, 14 Nov 2023 22:13:20 GMT\r\n\r\n";
  using namespace std::string_literals;
  // The s suffix keeps the length of each literal. From a plain char pointer, the bodies with a
  // NUL byte would be cut off there and become valid JSON.
  for (const std::string& body :
       {"not json"s, "[1, 2]"s, "\"reset_car\""s, ""s, "{\"command\": \"\xFF\"}"s,
        "{\"command\": NaN}"s,
        // JSON only up to a NUL byte, or after a byte order mark, is no JSON.
        "{\"command\":\"frobnicate\"}\0junk"s, "{\"command\":\"frobnicate\"}\0"s,
        "\xEF\xBB\xBF{\"command\":\"frobnicate\"}"s}) {
    for (const Cut cut : kEveryCut) {
      SCOPED_TRACE(cut_name(cut));
      // The same body is sent once for each way of cutting the request, and each time must log
      // exactly one error, so the log starts empty.
      log.clear();
      EXPECT_EQ(round_trip(port, request_with_body("POST", "/command", body), cut), bare_500)
          << body;
      // Stops the test if the count is wrong, since the next line reads the first entry.
      ASSERT_EQ(log.lines().size(), 1u) << body;
      EXPECT_TRUE(log.lines()[0].starts_with("ERROR:Plexaro-Daemon:Error handling local command: "))
          << log.lines()[0];
    }
  }
  // No Content-Length at all: the empty body is no JSON either.
  EXPECT_EQ(round_trip(port, "POST /command HTTP/1.0\r\n\r\n"), bare_500);
  // Checked once after all the bodies: not even those that hold a complete command object before
  // or after the stray bytes started a job.
  EXPECT_EQ(workers.spawned(), 0);
}

TEST_F(LocalApiTest, TerminateSessionClaimsTheKickAndClosesTheSession) {
  home.write(kProductionFile, "RIG_ID=\"rig-7\"\n");
  // All three flags are set in one step, so that the checks below can tell that the request itself
  // cleared them.
  state.with(
      [](DaemonFields& f) { f.session_active = f.session_timer_started = f.kick_pending = true; });
  EXPECT_EQ(post("/command", R"({"command": "terminate_session"})").body, R"({"success": true})");
  const DaemonFields f = state.read();
  // The claim is already taken when the answer has arrived, before a worker has run. A second
  // request can therefore see it.
  EXPECT_TRUE(f.kick_in_progress);
  EXPECT_FALSE(f.session_active || f.session_timer_started || f.kick_pending);
  EXPECT_THAT(log.lines(),
              ElementsAre(std::string(kCommandLog) + "terminate_session",
                          "INFO:Plexaro-Daemon:User requested early session termination. "
                          "Triggering kick sequence."));
  EXPECT_THAT(kicks.kicks(), IsEmpty());  // on a worker, not waited for
  workers.run_all();
  // The rig id comes from the env file written above and is handed to the sequence as its last
  // part.
  EXPECT_THAT(kicks.kicks(), ElementsAre("kick:advance:rig-7"));
  // terminate_session is handled by the API itself and does not reach the hardware executor.
  EXPECT_THAT(commands.executed(), IsEmpty());
}

TEST_F(LocalApiTest, TerminateSessionWithoutRigIdOrSessionStillRunsTheSequence) {
  EXPECT_EQ(post("/command", R"({"command": "terminate_session"})").status_line, "HTTP/1.0 200 OK");
  workers.run_all();
  // Without a stored rig id the part after the last colon stays empty, but the sequence still
  // runs.
  EXPECT_THAT(kicks.kicks(), ElementsAre("kick:advance:"));
}

TEST_F(LocalApiTest, ASecondTerminateWhileAKickRunsChangesNothing) {
  // The workers are not run here, so the kick stays queued and its claim is still held when the
  // second request comes.
  EXPECT_EQ(post("/command", R"({"command": "terminate_session"})").status_line, "HTTP/1.0 200 OK");
  // Meanwhile a missed-start kick (or the first sequence) holds the claim
  // and the supervisor has the session open.
  state.with([](DaemonFields& f) { f.session_active = f.missed_session_in_progress = true; });
  log.clear();
  EXPECT_EQ(post("/command", R"({"command": "terminate_session"})").body, R"({"success": true})");
  EXPECT_THAT(
      log.lines(),
      ElementsAre(std::string(kCommandLog) + "terminate_session",
                  "INFO:Plexaro-Daemon:Kick already in progress, ignoring remote request."));
  // An ignored request must leave the session alone. Clearing the flag here would close a session
  // that the request did not claim.
  EXPECT_TRUE(state.read().session_active);
  // Only the first request's job is there, so the sequence runs once for the two requests.
  EXPECT_EQ(workers.run_all(), 1);
  EXPECT_EQ(kicks.kicks().size(), 1u);
}

TEST_F(LocalApiTest, TerminateSessionWithAnUnreadableEnvFileFailsWithoutClaiming) {
  // The byte 0xFF cannot occur in UTF-8, which makes the file unreadable as text.
  home.write(kProductionFile, "RIG_ID=\"\xFF\"\n");
  const RawAnswer answer = post("/command", R"({"command": "terminate_session"})");
  EXPECT_EQ(answer.status_line, "HTTP/1.0 500 Internal Server Error");
  EXPECT_EQ(answer.body, "");
  // A claim left behind by the failure would make later requests be ignored as "already in
  // progress", although no worker was started to run the sequence.
  EXPECT_FALSE(state.read().kick_in_progress);
  EXPECT_EQ(log.count("ERROR:Plexaro-Daemon:Error handling local command: "), 1u);
  EXPECT_EQ(workers.spawned(), 0);
}

}  // namespace
