/*
 * Checks how YAML text becomes JSON, from single plain scalars up to a whole recorded session
 * info. The scalar tests call the resolver directly, while the tree tests load the text with
 * yaml-cpp and convert it under a size bound derived from the text's length. That bound is what
 * stops aliases from multiplying a small text into a huge tree, so the last tests probe both sides
 * of it.
 */
#include "platform/yaml_to_json.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>

#include "alias_bomb.h"
#include "fixture_files.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

// The tree of `yaml`, bound as the daemon bounds its session info.
Json from_yaml(const std::string& yaml) {
  return yaml_to_json(YAML::Load(yaml), yaml_expansion_bound(yaml.size()));
}

TEST(YamlToJson, PlainScalarsResolveToTheirTypes) {
  // Hex 0xffffff is 16777215 and octal 0o17 is 8 + 7 = 15. 18446744073709551615 is 2^64 - 1, which
  // fits only an unsigned 64-bit number. Text that merely starts like a number, such as "0x" or
  // "1.2.3", stays a string, and so does "yes".
  const std::pair<const char*, Json> cases[] = {
      {"239", Json(239)},
      {"-1", Json(-1)},
      {"+7", Json(7)},
      {"0xffffff", Json(16777215)},
      {"0o17", Json(15)},
      {"18446744073709551615", Json(std::uint64_t{18446744073709551615u})},
      {"-1.000", Json(-1.0)},
      {"0.750", Json(0.75)},
      {".5", Json(0.5)},
      {"1e3", Json(1000.0)},
      {"true", Json(true)},
      {"False", Json(false)},
      {"~", Json(nullptr)},
      {"null", Json(nullptr)},
      {"", Json(nullptr)},
      {"5.75 km", Json("5.75 km")},
      {"R 0.01", Json("R 0.01")},
      {"0,ffffff,000000,000000", Json("0,ffffff,000000,000000")},
      {"2015s4_AP_Suzuka_hl.sto", Json("2015s4_AP_Suzuka_hl.sto")},
      {"unlimited", Json("unlimited")},
      {"yes", Json("yes")},
      {"0x", Json("0x")},
      {"1.2.3", Json("1.2.3")},
  };
  for (const auto& [text, expected] : cases) {
    const Json value = resolve_plain_scalar(text);
    EXPECT_EQ(value, expected) << text;
    // Json(1000) equals Json(1000.0), so the value check alone would let "1e3" come back as an
    // integer.
    EXPECT_EQ(value.type(), expected.type()) << text;
  }
  EXPECT_EQ(resolve_plain_scalar(".inf"), Json(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(resolve_plain_scalar("-.inf"), Json(-std::numeric_limits<double>::infinity()));
  // NaN is unequal even to itself, so it cannot be compared like the infinities above.
  EXPECT_TRUE(std::isnan(resolve_plain_scalar(".nan").get<double>()));
}

TEST(YamlToJson, QuotedAndBlockScalarsStayStrings) {
  const Json tree =
      from_yaml("a: \"37\"\nb: 'true'\nc: \"\"\nd: \"~\"\ne: |\n  12\nf: !!str 5\ng:\nh: [1, x]\n");
  // The empty quoted `c` is an empty string, whereas `g` with nothing after it is null. The block
  // scalar keeps its line end, giving "12\n".
  const Json expected = {
      {"a", "37"},   {"b", "true"}, {"c", ""},      {"d", "~"},
      {"e", "12\n"}, {"f", "5"},    {"g", nullptr}, {"h", Json::array({1, "x"})}};
  EXPECT_EQ(tree, expected);
}

TEST(YamlToJson, RecordedSessionInfoKeepsItsTrickyValues) {
  // The tree is const, and indexing a const Json with a missing key is undefined, so the fixture
  // must hold each path used below.
  const Json tree = from_yaml(fixture_text("simulator/session-info.yaml"));
  const Json& weekend = tree["WeekendInfo"];
  const Json& driver = tree["DriverInfo"]["Drivers"][0];
  EXPECT_EQ(weekend["TrackConfigName"], Json(nullptr));
  EXPECT_EQ(weekend["TrackLength"], Json("5.75 km"));
  EXPECT_EQ(weekend["TelemetryOptions"]["TelemetryDiskFile"], Json(""));
  EXPECT_EQ(driver["CarNumber"], Json("37"));
  EXPECT_EQ(driver["CarNumberRaw"], Json(37));
  EXPECT_EQ(driver["CarClassColor"], Json(0xffffff));
  EXPECT_EQ(driver["AbbrevName"], Json(nullptr));
  EXPECT_EQ(tree["DriverInfo"]["DriverCarIdleRPM"], Json(1100.0));
  EXPECT_EQ(tree["CameraInfo"]["Groups"][9]["IsScenic"], Json(true));
  EXPECT_EQ(tree["RadioInfo"]["Radios"][0]["Frequencies"][0]["FrequencyName"], Json("@ALLTEAMS"));
  EXPECT_EQ(tree["SessionInfo"]["Sessions"][0]["ResultsPositions"], Json(nullptr));
}

// Trees too deep, too many values, too many bytes, keys that are not text:
// each refused before its tree is built.
TEST(YamlToJson, RefusesTreesItCannotTurnIntoJson) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";

  // Aliases that would expand to a billion values.
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Each line lists the one before ten times: `b` stands for 100 scalars, `c` for 1000, and so on,
  // while the text grows by one short line.
  for (char c = 'b'; c <= 'j'; ++c) {
    const char previous = static_cast<char>(c - 1);
    laughs += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) laughs += std::string(i ? ", *" : "*") + previous;
    laughs += "]\n";
  }

  const std::pair<const char*, std::string> cases[] = {
      {"nested 200 deep", deep},
      {"a billion values", laughs},
      {"60 MB from 6 KB", alias_bomb_session_info()},
      {"two levels: 111 times the scalar", alias_bomb_session_info(100, 2)},
      {"a key that is a list", "? [a, b]\n: 1\n"},
  };
  for (const auto& [name, yaml] : cases) {
    EXPECT_THROW(from_yaml(yaml), std::runtime_error) << name;
  }
}

// One level holds the scalar once and ten aliases of it, 11 times 1000 bytes, which stays under
// sixteen times the text.
TEST(YamlToJson, AliasesMayExpandTheTextSixteenTimes) {
  const Json tree = from_yaml(alias_bomb_session_info(1000, 1));  // 11 KB from 1.1 KB
  EXPECT_EQ(tree["WeekendInfo"]["Level1"].size(), 10u);
  EXPECT_EQ(tree["WeekendInfo"]["Level1"][9], Json(std::string(1000, 'x')));
  EXPECT_EQ(yaml_expansion_bound(100), 1600u);
  // Sixteen times 16 MiB would be 256 MiB; the bound for a text this long is just 16 MiB.
  EXPECT_EQ(yaml_expansion_bound(std::size_t{16} << 20), std::size_t{16} << 20);
}

}  // namespace
