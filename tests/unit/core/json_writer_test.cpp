/*
 * Compares the text from to_json_text and append_json, and the copy from sanitize_for_json, with
 * exact expected strings. The text is ASCII with a space after each colon and comma, and NaN and
 * the infinities come out as 0.0. Writer and sanitizer share the depth bound kMaxJsonWriteDepth
 * and must throw std::runtime_error past it. nested_value builds the deep inputs with a NaN at the
 * bottom, so finding "[0.0]" in the output proves that the innermost level was reached.
 */
#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/sanitize.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(JsonWriter, NumbersAreWrittenAsPythonWritesThem) {
  // A double keeps its ".0" so that it reads back as a float, while an integer has none. Exponents
  // start below 0.0001 and at 1e16 and have at least two digits, so 0.00001 becomes 1e-05. The
  // float is widened to double first, which is why its text shows 203.54849243164062 and not the
  // shorter literal.
  const std::pair<Json, std::string> cases[] = {
      {Json(0), "0"},
      {Json(0.0), "0.0"},
      {Json(-7), "-7"},
      {Json(std::uint64_t{4294967295u}), "4294967295"},
      {Json(1.0), "1.0"},
      {Json(10.0), "10.0"},
      {Json(100000.0), "100000.0"},
      {Json(83.4567), "83.4567"},
      {Json(static_cast<double>(203.5484924f)), "203.54849243164062"},
      {Json(0.0001), "0.0001"},
      {Json(0.00001), "1e-05"},
      {Json(1.5e-7), "1.5e-07"},
      {Json(1e16), "1e+16"},
      {Json(1234567890123456.0), "1234567890123456.0"},
      {Json(-0.35), "-0.35"},
      {Json(-0.0), "-0.0"},
      {Json(123456789.125), "123456789.125"},
      {Json(-2.5e-300), "-2.5e-300"},
      {Json(kNaN), "0.0"},
      {Json(kInf), "0.0"},
      {Json(-kInf), "0.0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(to_json_text(value), text) << text;
}

TEST(JsonWriter, StringsAreAsciiWithEscapes) {
  EXPECT_EQ(to_json_text(Json("a\"b\\c\n\t")), R"("a\"b\\c\n\t")");
  EXPECT_EQ(to_json_text(Json("\x01")), R"("\u0001")");
  EXPECT_EQ(to_json_text(Json("Caf\xC3\xA9")), R"("Caf\u00e9")");
  EXPECT_EQ(to_json_text(Json("\xE2\x80\x94")), R"("\u2014")");
  // A code point above U+FFFF needs a surrogate pair: 0x1F3C1 - 0x10000 = 0xF3C1, whose upper bits
  // 0x3C give d83c and lower ten bits 0x3C1 give dfc1.
  EXPECT_EQ(to_json_text(Json("\xF0\x9F\x8F\x81")), R"("\ud83c\udfc1")");
  // The byte 0xFF never occurs in UTF-8; it is replaced by U+FFFD and its neighbours survive.
  EXPECT_EQ(to_json_text(Json(std::string("x\xFFy"))), R"("x\ufffdy")");
}

TEST(JsonWriter, ContainersKeepOrderAndUsePythonSeparators) {
  Json doc = Json::object();
  doc["success"] = true;
  EXPECT_EQ(to_json_text(doc), R"({"success": true})");
  EXPECT_EQ(to_json_text(doc).size(), 17u);

  Json nested = Json::object();
  nested["z"] = Json::array({1, 2.5, nullptr, Json::object(), Json::array()});
  nested["a"] = Json::object({{"k", kNaN}});
  EXPECT_EQ(to_json_text(nested), R"({"z": [1, 2.5, null, {}, []], "a": {"k": 0.0}})");
}

TEST(SanitizeForJson, CleansEveryDepthAndKeepsTheRest) {
  Json input = Json::object();
  input["first"] = kNaN;
  input["second"] = Json::array({1.5, kInf, Json::object({{"deep", -kInf}})});
  input["int"] = 7;
  input["flag"] = true;
  input["none"] = nullptr;
  input["text"] = "NaN";

  const Json clean = sanitize_for_json(input);

  EXPECT_EQ(to_json_text(clean),
            R"({"first": 0.0, "second": [1.5, 0.0, {"deep": 0.0}], "int": 7, "flag": true, )"
            R"("none": null, "text": "NaN"})");
  EXPECT_TRUE(clean["first"].is_number_float());
  EXPECT_TRUE(std::isnan(input["first"].get<double>()));  // the input is untouched
}

// `depth` containers, one inside the other, alternating arrays and objects,
// built without recursion; the innermost holds a NaN.
Json nested_value(int depth) {
  // This array is already level 1, so the loop adds depth - 1 more: a depth of 3 gives [{"k":
  // [NaN]}].
  Json value = Json::array({kNaN});
  for (int level = 1; level < depth; ++level) {
    Json outer = level % 2 == 0 ? Json::array() : Json::object();
    if (outer.is_array()) {
      outer.push_back(std::move(value));
    } else {
      outer["k"] = std::move(value);
    }
    value = std::move(outer);
  }
  return value;
}

TEST(JsonWriter, WritesValuesUpToItsDepthAndRefusesDeeperOnesWithoutCrashing) {
  const std::string text = to_json_text(nested_value(kMaxJsonWriteDepth));
  EXPECT_NE(text.find("[0.0]"), std::string::npos);
  // One level too many pins the exact bound; 100,000 levels show that the refusal comes before
  // recursion can exhaust the stack.
  for (const int depth : {kMaxJsonWriteDepth + 1, 100'000}) {
    EXPECT_THROW(to_json_text(nested_value(depth)), std::runtime_error) << depth;
    Json wrapped = Json::array();
    wrapped.push_back(nested_value(depth));  // moved in: a copy would recurse
    std::string out;
    EXPECT_THROW(append_json(out, wrapped), std::runtime_error);
  }
}

TEST(SanitizeForJson, CleansValuesUpToTheWritersDepthAndRefusesDeeperOnes) {
  const Json clean = sanitize_for_json(nested_value(kMaxJsonWriteDepth));
  EXPECT_NE(to_json_text(clean).find("[0.0]"), std::string::npos);
  for (const int depth : {kMaxJsonWriteDepth + 1, 100'000}) {
    EXPECT_THROW(sanitize_for_json(nested_value(depth)), std::runtime_error) << depth;
  }
}

}  // namespace
