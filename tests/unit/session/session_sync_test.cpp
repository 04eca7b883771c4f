/*
 * Checks how a status reply from the backend is turned into the daemon's session fields. A test
 * sets the fields, scripts a reply, runs one sync and then reads the fields and the log lines.
 * Times in the reply are shifted by the difference between the local clock and the reply's
 * server_time. A reply is applied as a whole or not at all, and a running kick sequence keeps a
 * periodic sync from applying anything, while a forced sync goes through.
 */
#include "session/session_sync.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/json_writer.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "recording_log_sink.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::session;
using namespace quorvant::testing;

namespace {

using Lines = std::vector<std::string>;

// 2024-05-01T12:00:00Z
constexpr double kNow = 1'714'564'800.0;

// The error text follows this prefix directly, so a test can compare the whole line as kFailed
// plus the message.
const std::string kFailed =
    "ERROR:Plexaro-Daemon:Failed to sync active session (this is normal if Next.js isn't up yet): ";
const std::string kNotStarted =
    "INFO:Plexaro-Daemon:Session is active but timer has not started driving yet.";

// The fields a sync reads or writes, as one value that prints well.
Json image(const DaemonFields& f) {
  // Comparing two images shows in one check that a sync left these fields alone. A field that is
  // not listed here can change without such a check noticing.
  return Json{{"session_active", f.session_active},
              {"session_limits", f.session_limits},
              {"session_enter_time", f.session_enter_time},
              {"session_timer_started", f.session_timer_started},
              {"session_start_time", f.session_start_time},
              {"session_id", f.session_id},
              {"global_personal_best", f.global_personal_best},
              {"kick_pending", f.kick_pending},
              {"kick_in_progress", f.kick_in_progress}};
}

class SessionSyncTest : public ::testing::Test {
 protected:
  // An active session with the given id and extra members.
  static Json active(Json id, Json extra = Json::object()) {
    Json reply{{"has_active_session", true}, {"session_id", std::move(id)}};
    // update replaces members of the same name, so extra can also override the flag or the id.
    reply.update(extra);
    return reply;
  }

  // Puts the daemon into a running session "s-1" that started 120 s ago.
  void running_session(Json id = "s-1") {
    // The values differ from what a sync without details would store: a limit of 15 and not 10, a
    // running clock and a pending kick. A reply that is wrongly applied therefore shows in the
    // image.
    state.with([&](DaemonFields& f) {
      f.session_active = true;
      f.session_id = std::move(id);
      f.session_timer_started = true;
      f.session_start_time = kNow - 120;
      f.session_limits = Json{{"session_max_minutes", 15}};
      f.kick_pending = true;
    });
  }

  bool run(Json reply, SyncMode mode = SyncMode::periodic) {
    // The reply has to be scripted before the sync asks for it.
    backend.answer_status(std::move(reply));
    return sync.sync_active_session("rig-1", mode);
  }

  DaemonState state;
  SnapshotStore snapshots;
  FakeBackend backend;
  FakeClock clock{kNow};
  RecordingLogSink sink;
  // Members are built in the order they are declared, so sync has to stay below everything it is
  // given here.
  SessionSync sync{state, snapshots, backend, clock, Logger(sink, kDaemonLogger)};
};

TEST_F(SessionSyncTest, NewSessionIsOpenedFromTheReplyWithTheBackendClock30SecondsBehind) {
  // A pending kick left from before must not carry over into the session the sync opens.
  state.with([](DaemonFields& f) { f.kick_pending = true; });
  // The backend's clock reads 11:59:30 when the local one reads 12:00:00, so 30 s are added to its
  // times. The limits arrive in another order and with an extra member, to show that the stored
  // ones have a fixed order and three members.
  EXPECT_TRUE(run(active("s-7", {{"server_time", "2024-05-01T11:59:30Z"},
                                 {"activated_at", "2024-05-01T11:45:00.250Z"},
                                 {"started_at", "2024-05-01T13:50:00+02:00"},
                                 {"session_limits",
                                  {{"session_grace_period_finish_lap", false},
                                   {"session_max_laps", 5},
                                   {"session_max_minutes", 20},
                                   {"extra", 1}}},
                                 {"personal_best_ms", 83456}})));

  const DaemonFields f = state.read();
  EXPECT_TRUE(f.session_active);
  EXPECT_EQ(to_json_text(f.session_limits), R"({"session_max_minutes": 20, "session_max_laps": 5, )"
                                            R"("session_grace_period_finish_lap": false})");
  // 11:45:00.250 is 900 s before noon plus a quarter second; the 30 s shift comes on top. The
  // fraction has to survive.
  EXPECT_DOUBLE_EQ(f.session_enter_time, kNow - 900 + 0.25 + 30);
  EXPECT_TRUE(f.session_timer_started);
  // 13:50 at +02:00 is 11:50 UTC, 600 s before noon. Ignoring the offset would put the start
  // almost two hours into the future.
  EXPECT_DOUBLE_EQ(f.session_start_time, kNow - 600 + 30);
  EXPECT_EQ(f.session_id, "s-7");
  EXPECT_DOUBLE_EQ(f.global_personal_best, 83.456);
  EXPECT_FALSE(f.kick_pending);
  // No session was open before, so the line about a recovered session is written. The clock
  // already runs, and so the line about a timer not yet started is absent.
  EXPECT_EQ(sink.lines(), Lines{"INFO:Plexaro-Daemon:Ghost session recovered (or user was "
                                "promoted)! Restoring active state for session: s-7"});
}

TEST_F(SessionSyncTest, SendsTheRigAndTheSnapshotsTrackAndCarNames) {
  // No snapshot is set yet, and the request still goes out with empty names.
  sync.sync_active_session("rig-1");
  snapshots.set_snapshot(
      {std::make_shared<const Json>(Json{{"track_name", "Spa"}, {"car_name", "BMW M4"}}), nullptr});
  sync.sync_active_session("rig-2");
  // A null name is sent as an empty string, while the car name beside it is kept.
  snapshots.set_snapshot(
      {std::make_shared<const Json>(Json{{"track_name", nullptr}, {"car_name", "X"}}), nullptr});
  sync.sync_active_session("rig-3");

  const auto calls = backend.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].rig_id, "rig-1");
  EXPECT_EQ(calls[0].body, Json({{"track", ""}, {"car", ""}}));
  EXPECT_EQ(calls[1].rig_id, "rig-2");
  EXPECT_EQ(calls[1].body, Json({{"track", "Spa"}, {"car", "BMW M4"}}));
  EXPECT_EQ(calls[2].body, Json({{"track", ""}, {"car", "X"}}));
}

TEST_F(SessionSyncTest, WithoutActivationTimeOrLimitsTheEnterTimeIsNowAndLimitsDefault) {
  // The reply names neither an activation time nor limits nor a server_time. The enter time falls
  // back to the local clock without a shift, and the limits to 10 minutes, no lap limit and the
  // grace granted.
  EXPECT_TRUE(run(active("s-1")));
  const DaemonFields f = state.read();
  EXPECT_DOUBLE_EQ(f.session_enter_time, kNow);
  EXPECT_EQ(to_json_text(f.session_limits),
            R"({"session_max_minutes": 10, "session_max_laps": null, )"
            R"("session_grace_period_finish_lap": true})");
  EXPECT_FALSE(f.session_timer_started);
  EXPECT_EQ(sink.count("Session is active but timer has not started"), 1u);

  // Present values are stored as given, null and 0 included.
  EXPECT_TRUE(run(active("s-1", {{"session_limits",
                                  {{"session_max_minutes", nullptr},
                                   {"session_grace_period_finish_lap", nullptr}}}})));
  EXPECT_EQ(to_json_text(state.read().session_limits),
            R"({"session_max_minutes": null, "session_max_laps": null, )"
            R"("session_grace_period_finish_lap": null})");
  EXPECT_TRUE(run(active("s-1", {{"session_limits", {{"session_max_minutes", 0}}}})));
  EXPECT_EQ(state.read().session_limits["session_max_minutes"], 0);
}

// One row of the table below: the clock held before the sync, the reply, and the clock expected
// after it.
struct ClockCase {
  std::string name;
  Json stored_id;
  bool timer_running;
  double stored_start;
  Json reply;  // members beside "has_active_session"
  bool timer_after;
  double start_after;
  bool not_started_line;
};

TEST_F(SessionSyncTest, SameSessionKeepsTheLocalClockAnotherTakesTheBackends) {
  // The two starts lie 180 s apart, so the stored value tells which side's clock was taken.
  const double local = kNow - 120;
  const double backend_start = kNow - 300;  // "started_at" below, no offset
  const Json started = "2024-05-01T11:55:00Z";
  // A started_at is taken when the id differs or no local start is held. Without one, the clock
  // goes on running if the id is unchanged, and stops otherwise. Null and empty text count as no
  // started_at, and two missing ids count as the same session.
  const std::vector<ClockCase> cases = {
      {.name = "same, started_at, local start held",
       .stored_id = "s-1",
       .timer_running = true,
       .stored_start = local,
       .reply = {{"session_id", "s-1"}, {"started_at", started}},
       .timer_after = true,
       .start_after = local,
       .not_started_line = false},
      {.name = "same, started_at, no local start",
       .stored_id = "s-1",
       .timer_running = false,
       .stored_start = 0,
       .reply = {{"session_id", "s-1"}, {"started_at", started}},
       .timer_after = true,
       .start_after = backend_start,
       .not_started_line = false},
      {.name = "other, started_at, local start held",
       .stored_id = "s-1",
       .timer_running = true,
       .stored_start = local,
       .reply = {{"session_id", "s-2"}, {"started_at", started}},
       .timer_after = true,
       .start_after = backend_start,
       .not_started_line = false},
      {.name = "same, no started_at, clock running",
       .stored_id = "s-1",
       .timer_running = true,
       .stored_start = local,
       .reply = {{"session_id", "s-1"}},
       .timer_after = true,
       .start_after = local,
       .not_started_line = false},
      {.name = "same, null started_at, clock running",
       .stored_id = "s-1",
       .timer_running = true,
       .stored_start = local,
       .reply = {{"session_id", "s-1"}, {"started_at", nullptr}},
       .timer_after = true,
       .start_after = local,
       .not_started_line = false},
      {.name = "same, empty started_at, clock running",
       .stored_id = "s-1",
       .timer_running = true,
       .stored_start = local,
       .reply = {{"session_id", "s-1"}, {"started_at", ""}},
       .timer_after = true,
       .start_after = local,
       .not_started_line = false},
      {.name = "two missing ids, clock running",
       .stored_id = nullptr,
       .timer_running = true,
       .stored_start = local,
       .reply = Json::object(),
       .timer_after = true,
       .start_after = local,
       .not_started_line = false},
      {.name = "same id as a number",
       .stored_id = 42,
       .timer_running = true,
       .stored_start = local,
       .reply = {{"session_id", 42}},
       .timer_after = true,
       .start_after = local,
       .not_started_line = false},
      {.name = "other, no started_at, clock running",
       .stored_id = "s-1",
       .timer_running = true,
       .stored_start = local,
       .reply = {{"session_id", "s-2"}},
       .timer_after = false,
       .start_after = local,
       .not_started_line = true},
      {.name = "same, no started_at, clock stopped",
       .stored_id = "s-1",
       .timer_running = false,
       .stored_start = 0,
       .reply = {{"session_id", "s-1"}},
       .timer_after = false,
       .start_after = 0,
       .not_started_line = true},
      // enter_car opened it before any sync stored an id: the first reply stops the clock.
      {.name = "enter_car session meets its first id",
       .stored_id = nullptr,
       .timer_running = true,
       .stored_start = local,
       .reply = {{"session_id", "s-9"}},
       .timer_after = false,
       .start_after = local,
       .not_started_line = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink collects lines across the loop, so it has to be emptied before each row.
    sink.clear();
    state.with([&](DaemonFields& f) {
      // The session is marked open beforehand, which keeps the recovery line out of the log and
      // leaves at most the line about the timer.
      f.session_active = true;
      f.session_id = c.stored_id;
      f.session_timer_started = c.timer_running;
      f.session_start_time = c.stored_start;
    });
    Json reply = c.reply;
    reply["has_active_session"] = true;
    EXPECT_TRUE(run(reply));
    const DaemonFields f = state.read();
    EXPECT_EQ(f.session_timer_started, c.timer_after);
    // When the clock stops for another session, the old start value stays where it was; only the
    // flag says that it no longer counts.
    EXPECT_DOUBLE_EQ(f.session_start_time, c.start_after);
    // A reply without an id must leave null in the state, which is what value returns here for the
    // missing member.
    EXPECT_EQ(f.session_id, c.reply.value("session_id", Json(nullptr)));
    EXPECT_EQ(sink.lines(), c.not_started_line ? Lines{kNotStarted} : Lines{});
  }
}

TEST_F(SessionSyncTest, PersonalBestIsStoredInSeconds) {
  // Milliseconds are divided by 1000, fractions included: 1.5 gives 0.0015. Zero, negative and
  // null all end as 0.0, the value for no personal best.
  const std::vector<std::pair<Json, double>> cases = {
      {83456, 83.456}, {1.5, 0.0015}, {0, 0.0}, {-5, 0.0}, {nullptr, 0.0}};
  for (const auto& [ms, seconds] : cases) {
    SCOPED_TRACE(ms.dump());
    // 99 is set first so that an old best left in place would be seen.
    state.with([](DaemonFields& f) { f.global_personal_best = 99; });
    EXPECT_TRUE(run(active("s-1", {{"personal_best_ms", ms}})));
    EXPECT_DOUBLE_EQ(state.read().global_personal_best, seconds);
  }
  state.with([](DaemonFields& f) { f.global_personal_best = 99; });
  // A missing member clears the old best too. Otherwise the next driver's laps would be compared
  // with the time of the driver before.
  EXPECT_TRUE(run(active("s-1")));
  EXPECT_DOUBLE_EQ(state.read().global_personal_best, 0.0);
}

TEST_F(SessionSyncTest, NoActiveSessionClearsOnlySessionActive) {
  running_session();
  const Json before = image(state.read());
  for (const Json& flag : {Json(false), Json(0), Json(nullptr)}) {
    SCOPED_TRACE(flag.dump());
    sink.clear();
    // started_at is 5, which would fail the sync of an active session. Here it is ignored, since
    // nothing but the flag is used once it says there is no session.
    EXPECT_TRUE(run({{"has_active_session", flag}, {"started_at", 5}}));
    Json expected = before;
    // The clock, the id, the limits and the pending kick stay as they were; readers have to look
    // at session_active first.
    expected["session_active"] = false;
    EXPECT_EQ(image(state.read()), expected);
    // The line comes only when a session was open.
    EXPECT_EQ(sink.lines().size(), flag == false ? 1u : 0u);
  }
  sink.clear();
  running_session();
  // An object without the flag counts as no active session. It is a valid reply, so the sync
  // returns true.
  EXPECT_TRUE(run(Json::object()));
  EXPECT_EQ(sink.lines(),
            Lines{"INFO:Plexaro-Daemon:No active session found in DB. Daemon ready."});
  EXPECT_TRUE(state.read().kick_pending);
}

TEST_F(SessionSyncTest, HasActiveSessionIsTakenByItsTruthValue) {
  // A non-empty array is true even though its one element is 0. The replies also have no
  // session_id, which does not keep the session from being opened.
  for (const Json& flag : {Json(1), Json("yes"), Json::array({0})}) {
    SCOPED_TRACE(flag.dump());
    state.with([](DaemonFields& f) { f.session_active = false; });
    EXPECT_TRUE(run({{"has_active_session", flag}}));
    EXPECT_TRUE(state.read().session_active);
  }
}

TEST_F(SessionSyncTest, PeriodicSyncIsSkippedWhileAKickRuns) {
  state.with([](DaemonFields& f) { f.kick_in_progress = true; });
  backend.answer_status(active("s-1"));
  EXPECT_FALSE(sync.sync_active_session("rig-1"));
  // The claim is checked before the request, so the backend is not asked at all.
  EXPECT_TRUE(backend.calls().empty());
  EXPECT_EQ(sink.lines(), Lines{"INFO:Plexaro-Daemon:Skipping sync: Kick sequence in progress."});
  EXPECT_FALSE(state.read().session_active);

  // The kick sequence's own forced sync passes.
  EXPECT_TRUE(sync.sync_active_session("rig-1", SyncMode::forced));
  EXPECT_TRUE(state.read().session_active);
  // The forced sync opens the session but leaves the claim alone; releasing it is up to the
  // sequence that holds it.
  EXPECT_TRUE(state.read().kick_in_progress);
}

TEST_F(SessionSyncTest, KickClaimedWhileTheReplyIsOnItsWayWins) {
  running_session();
  Json claimed;
  // The hook runs inside the status call, after the sync's first look at the claim. The claim must
  // therefore be checked again when the reply is applied, or the reply would reopen the session
  // that the trigger has just closed.
  backend.before_status_answer = [&] {
    // A closing trigger of the supervisor: claim, then close the session.
    ASSERT_TRUE(state.try_claim_kick());
    state.with([](DaemonFields& f) {
      f.session_active = false;
      f.session_timer_started = false;
      f.kick_pending = false;
    });
    // The image is taken after the trigger's changes, because those and not the earlier fields
    // must survive the sync.
    claimed = image(state.read());
  };
  EXPECT_FALSE(run(active("s-2", {{"started_at", "2024-05-01T11:55:00Z"}})));
  EXPECT_EQ(image(state.read()), claimed);
  // Unlike a sync that is skipped at the start, one that loses to a claim on the way writes no
  // line.
  EXPECT_TRUE(sink.lines().empty());

  // A forced sync in the same position applies its reply.
  state.with([](DaemonFields& f) { f.kick_in_progress = false; });
  EXPECT_TRUE(run(active("s-2"), SyncMode::forced));
  EXPECT_TRUE(state.read().session_active);
  EXPECT_EQ(state.read().session_id, "s-2");
}

TEST_F(SessionSyncTest, FailuresAndBadFieldsChangeNothingAndLogOneLine) {
  struct BadCase {
    Json reply;
    std::string error;
  };
  // Each reply has one bad part, and the message names the field and the value found. server_time
  // is read even when no session is active, as the third case shows. Numeric text such as "83456"
  // is not accepted as a number, and true is not either.
  const std::vector<BadCase> cases = {
      {Json::array(), "The session status answer is not an object"},
      {active("s-2", {{"server_time", 5}}), R"("server_time" is not a date string: 5)"},
      {{{"has_active_session", false}, {"server_time", "soon"}},
       R"("server_time": Invalid ISO 8601 date and time: 'soon')"},
      {active("s-2", {{"started_at", 1714564800}}),
       R"("started_at" is not a date string: 1714564800)"},
      {active("s-2", {{"activated_at", true}}), R"("activated_at" is not a date string: true)"},
      {active("s-2", {{"started_at", "2024-13-01T00:00:00Z"}}),
       R"("started_at": Invalid ISO 8601 date and time: '2024-13-01T00:00:00Z')"},
      {active("s-2", {{"started_at", "2024-05-01T12:00-+02:00"}}),
       R"("started_at": Invalid ISO 8601 date and time: '2024-05-01T12:00-+02:00')"},
      {active("s-2", {{"activated_at", "2024-05-01T12:00:0-Z"}}),
       R"("activated_at": Invalid ISO 8601 date and time: '2024-05-01T12:00:0-Z')"},
      {active("s-2", {{"session_limits", nullptr}}), R"("session_limits" is not an object: null)"},
      {active("s-2", {{"session_limits", Json::array()}}),
       R"("session_limits" is not an object: [])"},
      {active("s-2", {{"personal_best_ms", "83456"}}),
       R"("personal_best_ms" is not a number: "83456")"},
      {active("s-2", {{"personal_best_ms", true}}), R"("personal_best_ms" is not a number: true)"},
  };
  // One running session serves all the cases. That works because none of them may change it, and a
  // change made by one would also show in the ones after it.
  running_session();
  const Json before = image(state.read());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    sink.clear();
    // Most of these replies also carry the new id s-2. Everything has to be read and checked
    // before the first field is written; otherwise the id could change although a later member is
    // refused.
    EXPECT_FALSE(run(c.reply));
    EXPECT_EQ(sink.lines(), Lines{kFailed + c.error});
    EXPECT_EQ(image(state.read()), before);
  }

  sink.clear();
  // A failed request ends like a bad field: false, one line with the error's own text, and the
  // session running on with its local clock.
  backend.fail_status("Cannot connect to http://127.0.0.1:3008/api/daemon/session/status");
  EXPECT_FALSE(sync.sync_active_session("rig-1"));
  EXPECT_EQ(sink.lines(),
            Lines{kFailed + "Cannot connect to http://127.0.0.1:3008/api/daemon/session/status"});
  EXPECT_EQ(image(state.read()), before);
}

}  // namespace
