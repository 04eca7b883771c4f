#include "core/json_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "plain_float_text.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

std::string number_text(double value) {
  std::string out;
  append_json_number(out, value);
  return out;
}

struct Case {
  double value;
  const char* text;  // what Python's repr() gives
};

// Every layout rule, the edges where one turns into the next, and the ends of
// the double range.
constexpr Case kCases[] = {
    // Zeros keep their sign; integers as floats keep ".0".
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {1.0, "1.0"},
    {-7.0, "-7.0"},
    {100.0, "100.0"},
    {100000.0, "100000.0"},
    {9007199254740992.0, "9007199254740992.0"},
    {9007199254740994.0, "9007199254740994.0"},
    // Positional up to a leading-digit exponent of 15, scientific from 16.
    {1e15, "1000000000000000.0"},
    {1234567890123456.0, "1234567890123456.0"},
    {9999999999999998.0, "9999999999999998.0"},
    {1e16, "1e+16"},
    {1.5e16, "1.5e+16"},
    {123456789012345678.0, "1.2345678901234568e+17"},
    {1e22, "1e+22"},
    {1e23, "1e+23"},
    {1e100, "1e+100"},
    {1.5e300, "1.5e+300"},
    // Positional down to a leading-digit exponent of -4, scientific below.
    {0.5, "0.5"},
    {0.1, "0.1"},
    {0.3, "0.3"},
    {0.0001, "0.0001"},
    {0.00010000000000000002, "0.00010000000000000002"},
    {-0.00012345678901234567, "-0.00012345678901234567"},
    {0.00001, "1e-05"},
    {9.9999999e-6, "9.9999999e-06"},
    {-1e-7, "-1e-07"},
    {1.5e-7, "1.5e-07"},
    {1e-100, "1e-100"},
    // Shortest digits, not the exact binary value.
    {0.1 + 0.2, "0.30000000000000004"},
    {4.35, "4.35"},
    {83.4567, "83.4567"},
    {12345.678, "12345.678"},
    {123456789.125, "123456789.125"},
    {static_cast<double>(203.5484924f), "203.54849243164062"},
    {static_cast<double>(0.1f), "0.10000000149011612"},
    // The ends of the range.
    {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
    {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    {2.225073858507201e-308, "2.225073858507201e-308"},  // the largest subnormal
    {std::numeric_limits<double>::denorm_min(), "5e-324"},
    {-2.5e-300, "-2.5e-300"},
    // JSON has no text for these.
    {std::numeric_limits<double>::quiet_NaN(), "0.0"},
    {-std::numeric_limits<double>::quiet_NaN(), "0.0"},
    {std::numeric_limits<double>::infinity(), "0.0"},
    {-std::numeric_limits<double>::infinity(), "0.0"},
};

TEST(JsonNumber, WritesWhatPythonsReprWrites) {
  for (const Case& c : kCases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(JsonNumber, AppendsAfterWhatIsThere) {
  std::string out = "[1, ";
  append_json_number(out, 2.5);
  EXPECT_EQ(out, "[1, 2.5");
}

// Random finite doubles of every exponent, and values like telemetry's (floats
// widened to double, a few decimals): the text matches the plain reference
// and reads back as the same double.
TEST(JsonNumber, MatchesThePlainWriterAndReadsBack) {
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> telemetry_range(-5000.0, 5000.0);
  for (int i = 0; i < 200000; ++i) {
    double value = std::bit_cast<double>(random());
    if (i % 4 == 1) value = static_cast<double>(static_cast<float>(telemetry_range(random)));
    if (i % 4 == 2) value = static_cast<double>(static_cast<std::int64_t>(random() % 100000)) / 100;
    if (!std::isfinite(value)) continue;
    const std::string text = number_text(value);
    std::string plain;
    append_plain_float_text(plain, value);
    ASSERT_EQ(text, plain) << i;
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

}  // namespace
