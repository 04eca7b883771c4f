/*
 * Pins which JSON values json_truthy counts as false and which as true, from two tables whose
 * entries are printed with dump() when a check fails.
 */
#include "core/json_truth.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorvant;
using namespace quorvant::core;

namespace {

TEST(JsonTruth, FalsyValuesAreTheEmptyAndTheZero) {
  const Json falsy[] = {nullptr, false, 0, 0u, 0.0, "", Json::array(), Json::object()};
  for (const auto& value : falsy) EXPECT_FALSE(json_truthy(value)) << value.dump();
  // NaN is truthy because it is not equal to zero, and a container counts by its size, so [0] is
  // truthy.
  const Json truthy[] = {true,
                         1,
                         -1,
                         0.5,
                         std::numeric_limits<double>::quiet_NaN(),
                         "0",
                         " ",
                         Json::array({0}),
                         Json::object({{"a", nullptr}})};
  for (const auto& value : truthy) EXPECT_TRUE(json_truthy(value)) << value.dump();
}

}  // namespace
