#include "core/json_text_memo.h"

#include <gtest/gtest.h>

#include "core/json_writer.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

std::shared_ptr<const Json> shared(Json value) {
  return std::make_shared<const Json>(std::move(value));
}

// The text for each value is its own, whether written now or kept, and stays
// right for values that were dropped and come back.
TEST(JsonTextMemo, GivesEachValueItsOwnText) {
  JsonTextMemo memo;
  std::vector<std::shared_ptr<const Json>> values;
  for (int i = 0; i < 10; ++i) values.push_back(shared(Json{{"Drivers", i}, {"Lap", i * 0.5}}));

  std::string out = "[";
  for (int round = 0; round < 2; ++round) {
    for (const auto& value : values) memo.append(out, value);
  }
  memo.append(out, values[9]);

  std::string expected = "[";
  for (int round = 0; round < 2; ++round) {
    for (const auto& value : values) append_json(expected, *value);
  }
  append_json(expected, *values[9]);
  EXPECT_EQ(out, expected);
}

}  // namespace
