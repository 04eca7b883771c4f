/*
 * Checks how the arguments of a command become the limits of a session: a record with defaults
 * filled in, a list of warnings, and the message announcing the session. The table test parses
 * JSON text, derives the limits and compares the record as text, so member order and number format
 * count as well as the values. The message is built from the derived record, not from the
 * arguments. The last test makes sure that the caller's JSON and the record stay independent.
 */
#include "controls/session_opening.h"

#include <gtest/gtest.h>

#include "core/json_truth.h"
#include "core/json_writer.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::core;

namespace {

TEST(SessionLimits, DerivedFromTheCommandArguments) {
  struct Case {
    const char* arguments;  // JSON text
    const char* record;     // JSON text, members in order
    const char* shown;      // "{minutes} min, grace={grace}"
    // Rows that expect no warning leave this out and get 0.
    std::size_t warnings = 0;
  };
  // When sessionLimits is present it replaces the outer members altogether: with 30 outside and
  // 12.5 inside the result is 12.5, and with null inside, an outer 20 is not used either and the
  // default 10 applies. Minutes that count as false, such as 0, null or [], become 10 without a
  // warning, while "15" or true become 10 with one. Arguments that are no object at all give plain
  // defaults, also without a warning. The grace member stays in the record as it was given, and
  // the message shows its truth value: 0 gives False, "yes" gives True.
  const Case cases[] = {
      {"null", R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True"},
      {R"({"sessionLimits": {"session_max_minutes": 15, "session_max_laps": 5, "session_grace_period_finish_lap": false}})",
       R"({"session_max_minutes": 15, "session_max_laps": 5, "session_grace_period_finish_lap": false})",
       "15 min, grace=False"},
      {R"({"session_max_minutes": 0})",
       R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True"},
      {R"({"session_max_minutes": 30, "sessionLimits": {"session_max_minutes": 12.5}})",
       R"({"session_max_minutes": 12.5, "session_grace_period_finish_lap": true})",
       "12.5 min, grace=True"},
      {R"({"session_max_minutes": 10.0})",
       R"({"session_max_minutes": 10.0, "session_grace_period_finish_lap": true})",
       "10.0 min, grace=True"},
      {"[1, 2]", R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True"},
      {R"("15")", R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True"},
      {"7", R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True"},
      // Members keep their place; missing ones are added at the end.
      {R"({"session_grace_period_finish_lap": 0, "session_max_laps": null, "session_max_minutes": null, "rigId": "r"})",
       R"({"session_grace_period_finish_lap": 0, "session_max_laps": null, "session_max_minutes": 10, "rigId": "r"})",
       "10 min, grace=False"},
      {R"({"session_grace_period_finish_lap": "yes", "session_max_minutes": []})",
       R"({"session_grace_period_finish_lap": "yes", "session_max_minutes": 10})",
       "10 min, grace=True"},
      {R"({"session_max_minutes": 0.5, "session_grace_period_finish_lap": []})",
       R"({"session_max_minutes": 0.5, "session_grace_period_finish_lap": []})",
       "0.5 min, grace=False"},
      {R"({"session_max_minutes": 1e16})",
       R"({"session_max_minutes": 1e+16, "session_grace_period_finish_lap": true})",
       "1e+16 min, grace=True"},
      // Values of the wrong kind: the defaults, with a warning each.
      {R"({"sessionLimits": null, "session_max_minutes": 20})",
       R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True", 1},
      {R"({"sessionLimits": [15]})",
       R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True", 1},
      {R"({"session_max_minutes": "15", "session_max_laps": 3})",
       R"({"session_max_minutes": 10, "session_max_laps": 3, "session_grace_period_finish_lap": true})",
       "10 min, grace=True", 1},
      {R"({"session_max_minutes": true})",
       R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True", 1},
      {R"({"sessionLimits": {"session_max_minutes": {"a": 1}}})",
       R"({"session_max_minutes": 10, "session_grace_period_finish_lap": true})",
       "10 min, grace=True", 1},
  };
  for (const auto& c : cases) {
    const DerivedLimits derived = derive_session_limits(Json::parse(c.arguments));
    EXPECT_EQ(to_json_text(derived.record), c.record) << c.arguments;
    // The dash is spelled as its three UTF-8 bytes, so the expected text does not depend on the
    // encoding the compiler assumes for the source.
    EXPECT_EQ(session_active_message(derived.record),
              std::string("Session active (max ") + c.shown +
                  ") \xE2\x80\x94 timer starts when driver moves.")
        << c.arguments;
    EXPECT_EQ(derived.warnings.size(), c.warnings) << c.arguments;
  }
}

TEST(SessionLimits, AnEmptyTextCountsAsFalse) {
  // The expectations below build on this rule of json_truthy, so the test stops here if it does
  // not hold.
  ASSERT_FALSE(json_truthy(Json("")));
  const DerivedLimits derived = derive_session_limits(
      Json{{"session_max_minutes", ""}, {"session_grace_period_finish_lap", ""}});
  EXPECT_EQ(to_json_text(derived.record),
            R"({"session_max_minutes": 10, "session_grace_period_finish_lap": ""})");
  EXPECT_TRUE(derived.warnings.empty());
  // Searches for the grace part alone; the full wording of the message is covered by the table
  // above.
  EXPECT_NE(session_active_message(derived.record).find("grace=False"), std::string::npos);
}

TEST(SessionLimits, TheRecordIsACopyOfTheArguments) {
  Json arguments = {{"sessionLimits", {{"session_max_minutes", 15}}}};
  const DerivedLimits derived = derive_session_limits(arguments);
  // Changed after the record was derived: if the record shared data with the arguments, it would
  // now read 99 instead of 15.
  arguments["sessionLimits"]["session_max_minutes"] = 99;
  EXPECT_EQ(derived.record["session_max_minutes"], 15);
  // The default for the grace period is added to the record, and must not leak back into the
  // caller's object.
  EXPECT_FALSE(arguments["sessionLimits"].contains("session_grace_period_finish_lap"));
}

}  // namespace
