#include "local_api/status/countdowns.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/json_writer.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;

namespace {

// Near this size a double still holds quarter seconds exactly, so kNow - 89.75 subtracted back
// gives 89.75 and the text comparison can be exact.
constexpr double kNow = 1'700'000'000.0;

struct Case {
  const char* name;
  DaemonFields fields;
  const char* remaining;  // JSON text, so 0 and 0.0 differ
  const char* timeout;
};

// The enter time lies 30 s before the start, so a countdown taken from the wrong field misses by
// 30: 90 s into 600 must give 510.0, not 480.0.
DaemonFields driving(double started_ago, Json limits = Json::object()) {
  DaemonFields f;
  f.session_active = f.session_timer_started = true;
  f.session_start_time = kNow - started_ago;
  f.session_enter_time = kNow - started_ago - 30;
  f.session_limits = std::move(limits);
  return f;
}

// Zero leaves the enter time at 0, meaning never entered, instead of setting it to kNow.
DaemonFields waiting(double entered_ago, Json limits = Json::object()) {
  DaemonFields f;
  f.session_active = true;
  f.session_enter_time = entered_ago == 0 ? 0 : kNow - entered_ago;
  f.session_limits = std::move(limits);
  return f;
}

// A closed session whose other fields still hold the last session's values.
DaemonFields closed(double started_ago, double entered_ago, Json limits) {
  // The timer flag stays true, so only session_active tells this apart from a driven session.
  DaemonFields f = driving(started_ago, std::move(limits));
  f.session_active = false;
  f.session_enter_time = kNow - entered_ago;
  return f;
}

Json minutes(Json value) {
  return Json{{"session_max_minutes", std::move(value)}};
}

TEST(Countdowns, FollowThePhase) {
  // While waiting, the whole limit is expected to remain and only the start timeout runs down from
  // 300: 12 minutes entered 100.5 s ago give 720 and 199.5.
  const Case cases[] = {
      {"driving 90 s of 10 min", driving(90), "510.0", "0"},
      {"driving 89.75 s of 2.5 min", driving(89.75, minutes(2.5)), "60.25", "0"},
      {"driving exactly to the limit", driving(600), "0", "0"},
      {"driving 11 min of 10", driving(660, minutes(10)), "0", "0"},
      {"driving untimed", driving(5, minutes(0)), "0", "0"},
      {"driving with null minutes", driving(90, minutes(nullptr)), "510.0", "0"},
      {"waiting, never entered", waiting(0), "600", "300"},
      {"waiting 100.5 s", waiting(100.5, minutes(12)), "720", "199.5"},
      {"waiting exactly 300 s", waiting(300), "600", "0"},
      {"waiting 400 s", waiting(400), "600", "0"},
      {"waiting, float minutes", waiting(0, minutes(10.5)), "630.0", "300"},
      {"waiting, float whole minutes", waiting(0, minutes(10.0)), "600.0", "300"},
      {"waiting, untimed", waiting(10, minutes(0)), "0", "290.0"},
      {"waiting, negative minutes", waiting(0, minutes(-3)), "0", "300"},
      {"waiting, huge minutes", waiting(0, minutes(std::uint64_t{1} << 62)),
       "2.7670116110564327e+20", "300"},
      {"no session", closed(90, 100, minutes("not a number")), "0", "0"},
  };
  for (const auto& c : cases) {
    const Countdowns countdowns = compute_countdowns(c.fields, kNow);
    EXPECT_EQ(to_json_text(countdowns.time_remaining_sec), c.remaining) << c.name;
    EXPECT_EQ(to_json_text(countdowns.start_timeout_sec), c.timeout) << c.name;
  }
}

TEST(Countdowns, AnOpenSessionWithMinutesThatAreNoNumberFails) {
  for (const Json& bad : {Json("10"), Json(true), Json::array({10})}) {
    EXPECT_THROW(compute_countdowns(driving(1, minutes(bad)), kNow), std::runtime_error);
    EXPECT_THROW(compute_countdowns(waiting(1, minutes(bad)), kNow), std::runtime_error);
  }
}

}  // namespace
