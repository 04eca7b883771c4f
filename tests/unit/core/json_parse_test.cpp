#include "core/json_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_digit_parse.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

// `depth` arrays, one inside the other, around `inner`.
std::string nested_arrays(int depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// {"a": {"a": ... {} ...}} with `depth` objects.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 1; i < depth; ++i) text += R"({"a": )";
  text += "{}";
  text += std::string(depth - 1, '}');
  return text;
}

TEST(JsonNestingDepth, CountsBracketsOutsideStringsOnly) {
  const std::pair<std::string, int> cases[] = {
      {"", 0},
      {"17", 0},
      {"[]", 1},
      {R"({"a": [1, {"b": []}], "c": {}})", 4},
      {R"(["[[[[", "{{{{"])", 1},
      {R"(["\"[[[[", "]]]]\\"])", 1},  // escaped quotes do not end a string
      {R"(["\\", [[]]])", 3},          // an escaped backslash does
      {R"({"\u005b": "\u007b"})", 1},
      {"]]]][[", 2},  // not JSON: the parse refuses it
  };
  for (const auto& [text, depth] : cases) {
    EXPECT_EQ(json_nesting_depth(text), depth) << text;
  }
}

TEST(JsonNestingDepth, StopsCountingPastTheLimit) {
  EXPECT_EQ(json_nesting_depth(nested_arrays(24'000)), kMaxJsonDepth + 1);
  EXPECT_EQ(json_nesting_depth(nested_arrays(10), 5), 6);
  // An unterminated string hides nothing that follows from the parse.
  EXPECT_EQ(json_nesting_depth(R"(["[[[)"), 1);
}

TEST(ParseOutsideJson, AcceptsTheBoundAndRefusesOneLevelMore) {
  for (const auto& make : {nested_arrays(kMaxJsonDepth), nested_objects(kMaxJsonDepth)}) {
    EXPECT_NO_THROW(parse_outside_json(make)) << make;
  }
  for (const auto& make : {nested_arrays(kMaxJsonDepth + 1), nested_objects(kMaxJsonDepth + 1)}) {
    try {
      parse_outside_json(make);
      ADD_FAILURE() << make;
    } catch (const JsonParseError& error) {
      EXPECT_STREQ(error.what(), "nested deeper than 64 levels");
    }
  }
}

TEST(ParseOutsideJson, TheDeepCommandBodyIsRefusedBeforeAnyTreeIsBuilt) {
  // 48 KB, under the local API's body cap: it once overflowed the stack.
  const std::string body = R"({"command": )" + nested_arrays(24'000) + "}";
  EXPECT_THROW(parse_outside_json(body), JsonParseError);
}

TEST(ParseOutsideJson, TextThatIsNoJsonFailsWithOneLineWithoutTheLibraryTag) {
  using namespace std::string_literals;
  for (const std::string& text :
       {""s, "{"s, "<html>"s, R"({"a": 1e999})"s, "[1] [2]"s,
        // The library would stop at the NUL, or skip the byte order mark.
        "{\"a\": 1}\0junk"s, "{}\0"s, "\0"s, "[\"a\0b\"]"s, "\xEF\xBB\xBF{}"s}) {
    try {
      parse_outside_json(text);
      ADD_FAILURE() << text;
    } catch (const JsonParseError& error) {
      const std::string what = error.what();
      EXPECT_FALSE(what.starts_with("[json.exception")) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST(ParseOutsideJson, BothParsesTakeAllOfTheText) {
  using namespace std::string_literals;
  for (const auto parse : {&parse_outside_json, &parse_json_keeping_digits}) {
    for (const std::string& text :
         {"{\"a\": 1}\0junk"s, "\0"s, "\xEF\xBB\xBF{\"a\": 1}"s, "\xEF\xBB\xBF"s}) {
      EXPECT_THROW(parse(text), JsonParseError) << text;
    }
    EXPECT_EQ(parse("{\"a\": \"\\u0000\\ufeff\"} \r\n"), (Json{{"a", "\0\xEF\xBB\xBF"s}}));
  }
}

TEST(ParseOutsideJson, KeepsMemberOrderAndNumberKinds) {
  const Json value = parse_outside_json(R"({"b": 1, "a": 1.0, "c": [null]})");
  EXPECT_EQ(value.begin().key(), "b");
  EXPECT_TRUE(value["b"].is_number_integer());
  EXPECT_TRUE(value["a"].is_number_float());
}

}  // namespace
