// The status document served at GET /status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/json_writer.h"
#include "local_api_fixture.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

using ::testing::HasSubstr;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes both documents by value and moves them into shared pointers to const, so whoever holds the
// snapshot shares one unchanging copy.
Snapshot make_snapshot(Json telemetry, Json raw) {
  return Snapshot{std::make_shared<const Json>(std::move(telemetry)),
                  std::make_shared<const JsonRawVariableMap>(std::move(raw))};
}

// The document before anything is stored: every member, in order.
constexpr const char* kInitialDocument =
    R"({"is_connected": false, "rig_id": null, "session_active": false, )"
    R"("telemetry": {}, "raw_telemetry": {}, "last_lap_completed": null, )"
    R"("iracing_window": null, "command_active": 0, "session_timer_started": false, )"
    R"("session_start_time": 0, "session_limits": {}, "kick_pending": false, )"
    R"("kick_in_progress": false, "missed_session_in_progress": false, )"
    R"("time_remaining_sec": 0, "start_timeout_sec": 0})";

std::vector<std::string> member_names(const Json& document) {
  std::vector<std::string> names;
  for (const auto& [key, value] : document.items()) names.push_back(key);
  return names;
}

// The two countdowns as the document writes them, e.g. `510.0, 0` (a parsed
// number keeps its kind, so an integer reads back without a fraction).
std::string countdown_text(const std::string& body) {
  // at() throws when a member is missing, so a lost countdown fails the test instead of reading as
  // null.
  const Json document = Json::parse(body);
  return to_json_text(document.at("time_remaining_sec")) + ", " +
         to_json_text(document.at("start_timeout_sec"));
}

TEST_F(LocalApiTest, BeforeAnythingIsStoredTheDocumentHoldsTheInitialValues) {
  // Compares the raw text, which pins the order of the members, the spacing and the integer zeros
  // as well as the values.
  EXPECT_EQ(get_answer("/status").body, kInitialDocument);
}

TEST_F(LocalApiTest, NonFiniteNumbersAnywhereAreServedAsZeroAndTheBodyIsStrictAsciiJson) {
  home.write(kProductionFile, "RIG_ID=\"Rig \xC3\xA9\"\n");
  // The non-finite numbers sit at different depths: directly in an object, in an array, and in
  // objects nested inside arrays. A replacement that handled only the top level would miss most of
  // them.
  snapshots.set_snapshot(make_snapshot(
      Json{{"Speed", kNaN}, {"Laps", Json::array({1.5, kInf, Json{{"deep", -kInf}}})}},
      Json{{"CarIdxLapDistPct", Json::array({0.25, kNaN, -kInf})},
           {"DriverInfo", Json{{"Drivers", Json::array({Json{{"UserName", "Zo\xC3\xAB"},
                                                             {"CarClassEstLapTime", kInf}}})}}}}));
  state.with([](DaemonFields& f) {
    f.connected = true;
    f.session_limits = Json{{"session_max_minutes", 10}, {"weird", kNaN}};
    f.last_lap_completed = Json{{"lap_time", kInf}, {"lap_number", 3}};
    f.iracing_window = WindowRect{10, 20, 1920, 1080};
  });

  const std::string body = get_answer("/status").body;
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // less than 0x80.
  for (char c : body) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << body;
  const Json document = Json::parse(body);  // nlohmann refuses NaN and Infinity
  EXPECT_EQ(member_names(document), member_names(Json::parse(kInitialDocument)));
  EXPECT_EQ(document["rig_id"], "Rig \xC3\xA9");
  // The parsed value is the same whether the text held an escape or raw UTF-8, so the escape is
  // checked in the body itself.
  EXPECT_THAT(body, HasSubstr(R"("rig_id": "Rig \u00e9")"));
  EXPECT_EQ(document["telemetry"],
            Json::parse(R"({"Speed": 0.0, "Laps": [1.5, 0.0, {"deep": 0.0}]})"));
  // Checked as text because nlohmann compares 0 and 0.0 as equal; only the body shows that the
  // replacement is written with its fraction.
  EXPECT_THAT(body, HasSubstr(R"("CarIdxLapDistPct": [0.25, 0.0, 0.0])"));
  EXPECT_THAT(body, HasSubstr(R"("UserName": "Zo\u00eb", "CarClassEstLapTime": 0.0)"));
  EXPECT_THAT(body, HasSubstr(R"("session_limits": {"session_max_minutes": 10, "weird": 0.0})"));
  EXPECT_THAT(body, HasSubstr(R"("last_lap_completed": {"lap_time": 0.0, "lap_number": 3})"));
  EXPECT_THAT(body,
              HasSubstr(R"("iracing_window": {"x": 10, "y": 20, "width": 1920, "height": 1080})"));
  EXPECT_EQ(document["is_connected"], true);
}

TEST_F(LocalApiTest, CountdownsFollowThePhaseAndTheClock) {
  // Read once, so every case is placed relative to the same instant. The test clock moves only
  // when it is told to.
  const double now = clock.now();
  // The expected text is time_remaining_sec, then start_timeout_sec. Without a usable
  // session_max_minutes the session lasts 600 s, so 90 s of driving leaves 510.0; a limit of 12
  // minutes gives 720 while waiting. The start timeout counts down from 300 s after entering: 300
  // - 100.5 = 199.5. A countdown that has run out, or does not apply, is the integer 0, while one
  // that is running is a float.
  const struct {
    const char* phase;
    bool active, timer_started;
    double start, enter;
    Json limits;
    std::string expected;
  } cases[] = {
      {"driving for 90 s", true, true, now - 90, now - 200, Json::object(), "510.0, 0"},
      {"driving past the limit",
       true,
       true,
       now - 660,
       now - 700,
       {{"session_max_minutes", 10}},
       "0, 0"},
      {"waiting, never entered", true, false, 0, 0, Json::object(), "600, 300"},
      {"waiting 100.5 s", true, false, 0, now - 100.5, {{"session_max_minutes", 12}}, "720, 199.5"},
      {"waiting 400 s", true, false, 0, now - 400, {{"session_max_minutes", nullptr}}, "600, 0"},
      {"no session", false, true, now - 90, now - 100, Json::object(), "0, 0"},
  };
  for (const auto& c : cases) {
    // Sets all five fields that the cases vary, so nothing carries over from the case before.
    state.with([&](DaemonFields& f) {
      f.session_active = c.active;
      f.session_timer_started = c.timer_started;
      f.session_start_time = c.start;
      f.session_enter_time = c.enter;
      f.session_limits = c.limits;
    });
    EXPECT_EQ(countdown_text(get_answer("/status").body), c.expected) << c.phase;
  }
  // The session below starts at the old now, so 500 of its 600 seconds have passed and 100.0
  // remain.
  clock.advance(500);  // the driving countdown runs with the clock
  state.with([&](DaemonFields& f) {
    f.session_active = f.session_timer_started = true;
    f.session_start_time = now;
    f.session_limits = Json::object();
  });
  EXPECT_EQ(countdown_text(get_answer("/status").body), "100.0, 0");
}

TEST_F(LocalApiTest, SetTimesAreFloatsAndUnsetTimesTheIntegerZero) {
  state.with([](DaemonFields& f) {
    // Quarters and halves are exact in a double of this size, so the text can be compared digit
    // for digit.
    f.command_active = 1700000000.25;
    f.session_start_time = 1699999000.5;
  });
  const std::string body = get_answer("/status").body;
  EXPECT_THAT(body, HasSubstr(R"("command_active": 1700000000.25, )"));
  EXPECT_THAT(body, HasSubstr(R"("session_start_time": 1699999000.5, )"));
}

TEST_F(LocalApiTest, ANewSnapshotIsServedAtOnceAndTheEmptyOneAsEmptyObjects) {
  snapshots.set_snapshot(make_snapshot(Json{{"Speed", 1.0}}, Json{{"Gear", 2}}));
  EXPECT_THAT(get_answer("/status").body, HasSubstr(R"("telemetry": {"Speed": 1.0}, )"));
  EXPECT_THAT(get_answer("/status").body, HasSubstr(R"("raw_telemetry": {"Gear": 2}, )"));
  // Both members change together, and one substring spans the two, so a document mixing the old
  // and the new snapshot would not match.
  snapshots.set_snapshot(make_snapshot(Json{{"Speed", 2.5}}, Json{{"Gear", 3}}));
  EXPECT_THAT(get_answer("/status").body,
              HasSubstr(R"("telemetry": {"Speed": 2.5}, "raw_telemetry": {"Gear": 3}, )"));
  // A default Snapshot must still give {} for both members, not null, so that readers of the
  // document find objects there.
  snapshots.set_snapshot(Snapshot{});
  EXPECT_THAT(get_answer("/status").body, HasSubstr(R"("telemetry": {}, "raw_telemetry": {}, )"));
}

TEST_F(LocalApiTest, AFailureWhileBuildingGivesTheHeadersAloneAndTheServerGoesOn) {
  state.with([](DaemonFields& f) {
    f.session_active = true;
    // A string where a number of minutes is needed makes the countdown fail while the document is
    // being built.
    f.session_limits = Json{{"session_max_minutes", "ten"}};
  });
  // The status is 200 even though no document follows: a client can tell this failure only by the
  // empty body.
  const std::string head_only = get("/status");
  EXPECT_EQ(head_only,
            "HTTP/1.0 200 OK\r\nServer: QuorvantDaemon\r\n"
            "Date: Tue, 14 Nov 2023 22:13:20 GMT\r\nContent-Type: application/json\r\n"
            "Access-Control-Allow-Origin: *\r\n\r\n");

  // Mends the first fault before causing the second, so the next failure can come only from the
  // env file.
  state.with([](DaemonFields& f) { f.session_limits = Json::object(); });
  home.write(kProductionFile, "RIG_ID=\"\xFF\"\n");  // not UTF-8: load_env fails
  EXPECT_EQ(get("/status"), head_only);

  home.write(kProductionFile, "RIG_ID=\"rig-1\"\n");
  EXPECT_THAT(get_answer("/status").body, HasSubstr(R"("rig_id": "rig-1")"));
  // Taken once at the end: it has to hold a report for each of the two failures, the limit and the
  // env file.
  const std::string reports = reported_errors();
  EXPECT_THAT(reports, HasSubstr("request from 127.0.0.1:"));
  EXPECT_THAT(reports, HasSubstr("session_max_minutes"));
  EXPECT_THAT(reports, HasSubstr("not UTF-8"));
}

}  // namespace
