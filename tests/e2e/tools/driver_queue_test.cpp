/*
 * Checks the backend emulator at two levels: DriverQueue called directly, and BackendEmulator
 * through its request handler. A driver added to an idle queue becomes active at once; later ones
 * wait until advance or missed promotes them, and each promotion opens a session with the next
 * number. A FakeClock starting at kStart stands in for real time, so timestamps can be compared
 * exactly.
 */
#include "backend_emulator/driver_queue.h"

#include <gtest/gtest.h>

#include "backend_emulator/backend_emulator.h"
#include "backend_emulator/iso_time.h"
#include "fake_clock.h"

using namespace quorvant;
using namespace quorvant::backend_emulator;
using namespace quorvant::testing;

namespace {

constexpr double kStart = 1'700'000'000.0;  // 2023-11-14T22:13:20Z

QueuedDriver driver(const std::string& name, double activated_seconds_ago = 0.0) {
  QueuedDriver d;
  d.name = name;
  d.session_limits = {{"session_max_minutes", 0.2}};
  d.activated_seconds_ago = activated_seconds_ago;
  return d;
}

TEST(IsoTime, WritesUtcWithMillisecondsAndZ) {
  EXPECT_EQ(iso_time(kStart), "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(iso_time(kStart + 0.25), "2023-11-14T22:13:20.250Z");
}

TEST(DriverQueue, TheFirstDriverIsActivatedAtOnceWithTheirLimits) {
  FakeClock clock(kStart);
  DriverQueue queue(clock);
  EXPECT_FALSE(queue.status()["has_active_session"]);

  queue.add(driver("Ana", 295.0));
  const Json status = queue.status();
  EXPECT_EQ(status["has_active_session"], true);
  EXPECT_EQ(status["session_id"], "session-1");
  // The driver gave only the minutes; the status fills in the rest, with no lap limit and the
  // finish-lap grace on.
  EXPECT_EQ(status["session_limits"], Json({{"session_max_minutes", 0.2},
                                            {"session_max_laps", nullptr},
                                            {"session_grace_period_finish_lap", true}}));
  // The activation is back-dated by the driver's 295 seconds, which lets a test begin close to a
  // start time-out without waiting for it.
  EXPECT_EQ(status["activated_at"], iso_time(kStart - 295.0));
  EXPECT_EQ(status["started_at"], nullptr);
  EXPECT_EQ(status["personal_best_ms"], nullptr);
  EXPECT_EQ(status["server_time"], iso_time(kStart));

  clock.advance(3.0);
  EXPECT_TRUE(queue.start());
  clock.advance(3.0);
  EXPECT_TRUE(queue.start()) << "a second start keeps the first time";
  EXPECT_EQ(queue.status()["started_at"], iso_time(kStart + 3.0));
}

TEST(DriverQueue, EndAndAdvancePromoteTheNextDriverUntilTheQueueIsEmpty) {
  FakeClock clock(kStart);
  DriverQueue queue(clock);
  queue.add(driver("Ana"));
  queue.add(driver("Ben"));
  // Ana is active and no longer counted as waiting, so only Ben is left in the queue.
  EXPECT_EQ(queue.state()["queue"].size(), 1u);

  EXPECT_TRUE(queue.end());
  EXPECT_EQ(queue.advance(), "session-2");
  EXPECT_EQ(queue.status()["driver_name"], "Ben");
  EXPECT_EQ(queue.state()["finished_sessions"][0]["outcome"], "completed");

  // Nobody is waiting now: advance() still closes Ben's session but returns null, after which
  // start() and missed() report false.
  EXPECT_EQ(queue.advance(), nullptr);
  EXPECT_EQ(queue.status()["has_active_session"], false);
  EXPECT_FALSE(queue.start());
  EXPECT_FALSE(queue.missed());
}

TEST(DriverQueue, AMissedDriverGoesToTheBackWithAFreshActivation) {
  FakeClock clock(kStart);
  DriverQueue queue(clock);
  queue.add(driver("Ana", 295.0));
  queue.add(driver("Ben"));
  clock.advance(10.0);

  EXPECT_TRUE(queue.missed());
  EXPECT_EQ(queue.status()["driver_name"], "Ben");
  EXPECT_EQ(queue.state()["queue"][0]["name"], "Ana");

  queue.advance();
  EXPECT_EQ(queue.status()["driver_name"], "Ana");
  // The 295 seconds apply to the first activation only; applied again, they would give kStart -
  // 285 here.
  EXPECT_EQ(queue.status()["activated_at"], iso_time(kStart + 10.0));
}

TEST(DriverQueue, LapsKeepTheActiveDriversPersonalBest) {
  FakeClock clock(kStart);
  DriverQueue queue(clock);
  queue.add(driver("Ana"));
  queue.record_lap(7.5);
  queue.record_lap(6.1234);
  queue.record_lap(6.9);
  queue.record_lap(1e300);
  queue.record_lap(-1.0);
  // 6.1234 s is the best lap and becomes 6123 whole milliseconds. The slower 6.9 changes nothing,
  // and 1e300 and -1.0 are ignored; taken as a time, -1.0 would beat every real lap.
  EXPECT_EQ(queue.status()["personal_best_ms"], 6123);
}

class BackendRoutes : public ::testing::Test {
 protected:
  // `rig` travels as the x-rig-id header, apart from any rig_id in the query or body; left empty,
  // it counts as missing.
  BackendAnswer post(const std::string& target, const Json& body, const std::string& rig = "") {
    return backend.handle({"POST", target, rig, body.dump()});
  }
  BackendAnswer get(const std::string& target) { return backend.handle({"GET", target, "", ""}); }

  // Must stay declared before `backend`, which is constructed from it: members are initialised in
  // declaration order.
  FakeClock clock{kStart};
  BackendEmulator backend{clock};
};

TEST_F(BackendRoutes, DaemonRequestsNeedTheRigAndAreRecorded) {
  // The rig is named in a different place per route: the query for status, the body for start, the
  // header for laps and telemetry.
  EXPECT_EQ(get("/api/daemon/session/status").status, 400u);
  EXPECT_EQ(post("/api/daemon/session/start", Json::object()).status, 400u);
  EXPECT_EQ(post("/api/daemon/laps", {{"lap_time_sec", 6.0}}).status, 400u) << "no x-rig-id";

  EXPECT_EQ(get("/api/daemon/session/status?rig_id=rig%201&track=Spa%20%26%20Co&car=").status,
            200u);
  EXPECT_EQ(post("/api/daemon/session/start", {{"rig_id", "rig 1"}}).status, 404u)
      << "no active session";
  EXPECT_EQ(post("/api/daemon/telemetry", {{"status", "online"}}, "rig 1").status, 200u);
  EXPECT_EQ(get("/api/daemon/nothing?rig_id=x").status, 404u);

  const Json state = get("/admin/state").body;
  EXPECT_EQ(state["telemetry_count"], 1);
  // Refused requests are recorded too: the three 400s above take indexes 0 to 2, so the first
  // accepted status request is at 3.
  const Json& status_request = state["requests"][3];
  EXPECT_EQ(status_request["path"], "/api/daemon/session/status");
  // Query values are stored percent-decoded, and a parameter with an empty value is kept, not
  // dropped.
  EXPECT_EQ(status_request["query"],
            Json({{"rig_id", "rig 1"}, {"track", "Spa & Co"}, {"car", ""}}));
  EXPECT_EQ(status_request["rig_id"], "rig 1");
}

TEST_F(BackendRoutes, TheQueueRunsThroughTheDaemonsRequests) {
  ASSERT_EQ(post("/admin/drivers", {{"drivers", {{{"name", "Ana"}}, {{"name", "Ben"}}}}}).status,
            200u);
  const Json rig{{"rig_id", "rig-1"}};
  EXPECT_EQ(post("/api/daemon/session/start", rig).status, 200u);
  EXPECT_EQ(post("/api/daemon/laps", {{"lap_time_sec", 6.25}}, "rig-1").status, 200u);
  EXPECT_EQ(post("/api/daemon/session/end", rig).status, 200u);
  const BackendAnswer advanced = post("/api/daemon/session/advance", rig);
  EXPECT_EQ(advanced.body, Json({{"success", true}, {"next_driver", "session-2"}}));
  // Ana had session-1 and Ben session-2; sending Ben to the back and promoting him again uses up a
  // third number.
  EXPECT_EQ(post("/api/daemon/session/missed", rig).status, 200u);

  const Json state = get("/admin/state").body;
  // Ben, alone in the queue, is sent to the back and promoted again.
  EXPECT_EQ(state["active_session"]["session_id"], "session-3");
  EXPECT_EQ(state["active_session"]["driver"]["name"], "Ben");
  EXPECT_EQ(state["finished_sessions"][0]["driver"]["personal_best_ms"], 6250);
  // A missed turn is filed as a finished session as well, although its driver is active again.
  EXPECT_EQ(state["finished_sessions"][1]["outcome"], "missed");
  EXPECT_EQ(state["laps"].size(), 1u);
}

TEST_F(BackendRoutes, MalformedAdminDriversAreRefusedWhole) {
  const Json bad[] = {Json{{"drivers", {{{"name", 7}}}}},
                      Json{{"drivers", {{{"name", "A"}, {"session_limits", 3}}}}},
                      Json{{"drivers", {{{"name", "A"}, {"personal_best_ms", "fast"}}}}},
                      Json{{"drivers", {{{"name", "A"}, {"activated_seconds_ago", -5}}}}},
                      Json{{"drivers", {{{"name", "A"}, {"activated_seconds_ago", 1e300}}}}},
                      Json{{"drivers", {{{"name", "A"}}, {{"no_name", true}}}}}};
  for (const auto& body : bad) {
    EXPECT_EQ(post("/admin/drivers", body).status, 400u) << body.dump();
  }
  // The last body starts with a valid driver, who would have become active at once if entries were
  // added one by one; null shows the whole list is checked first.
  EXPECT_EQ(get("/admin/state").body["active_session"], nullptr);
}

}  // namespace
