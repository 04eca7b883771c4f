/*
 * Checks the rules that turn raw variables and session sections into the telemetry record, using
 * hand-made JSON and no simulator. Most field rules go through record_of, which builds a record
 * from variables alone, while the track and car names are resolved by calling their functions
 * directly with a section. Where the kind of number matters, values are compared as JSON text,
 * because the trees would count 0 and 0.0 as equal.
 */
#include "telemetry/telemetry_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json_writer.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::telemetry;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A record built from `variables` alone (no sections, no bindings).
Json record_of(Json variables) {
  // The empty sections passed below make the track and car names take their defaults, so they do
  // not disturb the other fields.
  const JsonRawVariableMap raw(std::move(variables));
  return build_telemetry_record(raw, {}, Json::object());
}

TEST(TelemetryRecord, FieldsComeInOrderWithTheirDefaults) {
  const Json record = record_of(Json::object());
  const Json expected = {
      {"rpm", 0},
      {"speed", 0},
      {"gear", 0},
      {"fuel_level", 0},
      {"oil_temp_c", 0},
      {"water_temp_c", 0},
      {"track_temp_c", 0},
      {"air_temp_c", 0},
      {"is_on_track", false},
      {"is_in_pit_stall", false},
      {"session_state", 0},
      {"lap", 0},
      {"lap_time", 0},
      {"best_lap", 0},
      {"lap_delta_best", 0},
      {"live_lap_num", 0},
      {"live_lap_time", 0},
      {"live_lap_delta", 0},
      {"bindings", Json::object()},
      {"track_name", "Unknown Track"},
      {"track_layout", ""},
      {"car_name", "Unknown Car"},
  };
  // Compares text, so the order of the fields and the integer form of the zeros count too.
  EXPECT_EQ(to_json_text(record), to_json_text(expected));
}

TEST(TelemetryRecord, ZeroDefaultKeepsValuesAndNanButNotFalsyOnes) {
  // Zero, null, false, an empty array and an empty text all become the integer 0. An array holding
  // 0.0 is not empty and passes, and so does true.
  const std::pair<Json, Json> cases[] = {
      {Json(7.5), Json(7.5)},   {Json(-3), Json(-3)},
      {Json(0.0), Json(0)},     {Json(nullptr), Json(0)},
      {Json(false), Json(0)},   {Json(true), Json(true)},
      {Json::array(), Json(0)}, {Json::array({0.0}), Json::array({0.0})},
      {Json(""), Json(0)},      {Json("x"), Json("x")},
  };
  for (const auto& [value, expected] : cases) {
    const Json record = record_of({{"RPM", value}});
    EXPECT_EQ(to_json_text(record["rpm"]), to_json_text(expected)) << value.dump();
  }
  // Checked apart from the table, because NaN is written as 0.0 and the text comparison would not
  // show whether it was kept.
  EXPECT_TRUE(std::isnan(record_of({{"RPM", kNaN}})["rpm"].get<double>()));
}

TEST(TelemetryRecord, UnchangedFieldsPassEvenFalsyValues) {
  // For these fields the default stands in only for a missing variable: a null that is present
  // stays null and does not become false.
  const Json record = record_of(
      {{"Gear", -1}, {"IsOnTrack", nullptr}, {"PlayerCarInPitStall", true}, {"SessionState", 4}});
  EXPECT_EQ(record["gear"], Json(-1));
  EXPECT_EQ(record["is_on_track"], Json(nullptr));
  EXPECT_EQ(record["is_in_pit_stall"], Json(true));
  EXPECT_EQ(record["session_state"], Json(4));
}

// One raw lap time and the two fields made from it. They are Json so that a case can tell the
// integer 0 from 0.0.
struct LapCase {
  Json current;
  Json lap_time;
  Json live_lap_time;
};

TEST(TelemetryRecord, LapTimeIsPositiveOnlyAndLiveLapTimeIsTruncatedMilliseconds) {
  // For 83.4567 s the product is 83456.7 ms, cut to 83456 where rounding would give 83457. An
  // integer input stays an integer in lap_time, as 90 does.
  const LapCase cases[] = {
      {Json(83.4567), Json(83.4567), Json(83456)},
      {Json(1.001), Json(1.001), Json(1000)},  // 1000.9999999999999 truncated
      {Json(0.0), Json(0), Json(0)},
      {Json(-1.0), Json(0), Json(0)},
      {Json(kNaN), Json(0), Json(0)},  // NaN passes the zero default, not positive-only
      {Json(90), Json(90), Json(90000)},
  };
  for (const auto& c : cases) {
    const Json record = record_of({{"LapCurrentLapTime", c.current}});
    EXPECT_EQ(to_json_text(record["lap_time"]), to_json_text(c.lap_time)) << c.current;
    EXPECT_EQ(to_json_text(record["live_lap_time"]), to_json_text(c.live_lap_time)) << c.current;
  }
}

TEST(TelemetryRecord, InfiniteOrHugeLapTimeFailsTheRecord) {
  EXPECT_THROW(record_of({{"LapCurrentLapTime", kInf}}), std::runtime_error);
  // 1e300 s is finite, but its milliseconds fit no 64-bit integer, so it fails like infinity.
  EXPECT_THROW(record_of({{"LapCurrentLapTime", 1e300}}), std::runtime_error);
  // Minus infinity is not positive, so it has become 0 before the conversion to milliseconds and
  // does not fail.
  EXPECT_EQ(record_of({{"LapCurrentLapTime", -kInf}})["live_lap_time"], Json(0));
}

TEST(TelemetryRecord, BestLapAndDeltaRules) {
  EXPECT_EQ(record_of({{"LapBestLapTime", -1.0}})["best_lap"], Json(0));
  // Infinity counts as positive and is not converted to milliseconds here, so it passes where the
  // current lap time would fail.
  EXPECT_EQ(record_of({{"LapBestLapTime", kInf}})["best_lap"], Json(kInf));
  // A delta may be negative, so the test is for a finite number and not for a positive one. true
  // is not a number here and gives 0, although the zero default used for the rpm lets it pass.
  const std::pair<Json, Json> deltas[] = {
      {Json(-0.35), Json(-0.35)}, {Json(kNaN), Json(0)}, {Json(kInf), Json(0)},
      {Json(-kInf), Json(0)},     {Json(2), Json(2)},    {Json(true), Json(0)},
  };
  for (const auto& [delta, expected] : deltas) {
    const Json record = record_of({{"LapDeltaToSessionBestLap", delta}});
    EXPECT_EQ(to_json_text(record["lap_delta_best"]), to_json_text(expected)) << delta;
    EXPECT_EQ(to_json_text(record["live_lap_delta"]), to_json_text(expected)) << delta;
  }
}

TEST(TelemetryRecord, LapNumberFillsBothLapFields) {
  const Json record = record_of({{"Lap", 4}});
  EXPECT_EQ(record["lap"], Json(4));
  EXPECT_EQ(record["live_lap_num"], Json(4));
}

struct TrackCase {
  const char* name;
  Json weekend_info;
  Json track_name;
  Json track_layout;
};

TEST(TelemetryRecord, TrackNameResolution) {
  // An empty display name falls through to the track name. Missing and null differ: a missing name
  // gives the default, while a null track name or layout is handed on as null.
  const TrackCase cases[] = {
      {"display name", {{"TrackDisplayName", "Monza"}, {"TrackName", "monza full"}}, "Monza", ""},
      {"empty display name",
       {{"TrackDisplayName", ""}, {"TrackName", "monza full"}},
       "monza full",
       ""},
      {"null track name", {{"TrackDisplayName", nullptr}, {"TrackName", nullptr}}, nullptr, ""},
      {"no names", {{"TrackID", 1}}, "Unknown Track", ""},
      {"layout null", {{"TrackName", "x"}, {"TrackConfigName", nullptr}}, "x", nullptr},
      {"layout", {{"TrackName", "x"}, {"TrackConfigName", "GP"}}, "x", "GP"},
      {"empty map", Json::object(), "Unknown Track", ""},
      {"not a map", Json::array({1}), "Unknown Track", ""},
      {"null", nullptr, "Unknown Track", ""},
  };
  for (const auto& c : cases) {
    const auto [name, layout] = resolve_track_names(&c.weekend_info);
    EXPECT_EQ(name, c.track_name) << c.name;
    EXPECT_EQ(layout, c.track_layout) << c.name;
  }
  // A null pointer stands for a section that is absent, unlike the case above, where the pointer
  // leads to a JSON null. Both give the defaults.
  const auto [name, layout] = resolve_track_names(nullptr);
  EXPECT_EQ(name, Json("Unknown Track"));
  EXPECT_EQ(layout, Json(""));
}

struct CarCase {
  const char* name;
  Json driver_info;
  // Empty when the player's index is not known, which then counts as car 0.
  std::optional<Json> player;
  Json car_name;
};

TEST(TelemetryRecord, CarNameResolution) {
  // The indexes differ from the positions in the list, so car 3 is found only by comparing CarIdx:
  // it stands second.
  const Json drivers = Json::array({
      {{"CarIdx", 0}, {"CarScreenName", "Pace Car"}, {"CarPath", "safety"}},
      {{"CarIdx", 3}, {"CarScreenName", ""}, {"CarPath", "fordgt gt3"}},
      {{"CarIdx", 5}, {"CarScreenName", "Mazda MX-5"}},
      {{"CarIdx", 6}},
  });
  // DriverCarIdx names car 3, yet without a player's index the answer is car 0, which shows that
  // this entry is not consulted.
  const Json info = {{"DriverCarIdx", 3}, {"Drivers", drivers}};
  // The search goes through the list in order and gives up at an entry that is not a map, so the
  // car after the junk entry is not found although its index matches.
  const CarCase cases[] = {
      {"screen name", info, Json(5), "Mazda MX-5"},
      {"empty screen name gives the path", info, Json(3), "fordgt gt3"},
      {"no index counts as car 0", info, std::nullopt, "Pace Car"},
      {"float index equals", info, Json(5.0), "Mazda MX-5"},
      {"no matching entry", info, Json(9), "Unknown Car"},
      {"neither name", info, Json(6), "Unknown Car"},
      {"no drivers list", {{"DriverCarIdx", 0}}, Json(0), "Unknown Car"},
      {"drivers not a list", {{"Drivers", nullptr}}, Json(0), "Unknown Car"},
      {"entry not a map before the match",
       {{"Drivers", Json::array({"junk", {{"CarIdx", 0}, {"CarScreenName", "X"}}})}},
       Json(0),
       "Unknown Car"},
      {"empty section", Json::object(), Json(0), "Unknown Car"},
      {"section not a map", Json("text"), Json(0), "Unknown Car"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_car_name(&c.driver_info, c.player), c.car_name) << c.name;
  }
  EXPECT_EQ(resolve_car_name(nullptr, Json(0)), Json("Unknown Car"));
}

TEST(TelemetryRecord, BindingsAreACopyTakenAtBuildTime) {
  Json bindings = {{"ignition", "i"}};
  const JsonRawVariableMap raw(Json::object());
  const Json record = build_telemetry_record(raw, {}, bindings);
  // Changed after the record was built; a record that only referred to the table would now show
  // the new key.
  bindings["ignition"] = "o";
  EXPECT_EQ(record["bindings"], Json({{"ignition", "i"}}));
}

// The daemon hands the record the table's text as a binary value instead of
// the tree; the record's text must not change by a byte.
TEST(TelemetryRecord, BindingsAsWrittenTextGiveTheSameRecordText) {
  // Nested lists and a character outside ASCII are included, since spacing and escaping are where
  // the two texts could differ.
  const Json bindings = {{"reset_car", {"escape"}}, {"ignition", {"ctrl", "i"}}, {"x", {"\u00e9"}}};
  const std::string text = core::to_json_text(bindings);
  // The binary value holds the bytes of the finished JSON text, which must go into the record's
  // text as they are, without quotes or a second escaping.
  const Json written = Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
  const JsonRawVariableMap raw(Json({{"RPM", 5000.5}, {"Lap", 3}}));
  EXPECT_EQ(core::to_json_text(build_telemetry_record(raw, {}, written)),
            core::to_json_text(build_telemetry_record(raw, {}, bindings)));
}

}  // namespace
