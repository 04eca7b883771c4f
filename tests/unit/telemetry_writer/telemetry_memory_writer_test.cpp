/*
 * Checks the writer that lays out simulator memory: what it refuses, how it converts values, what
 * it puts in the header, and how variable tables given as JSON become specs. Most tests build a
 * TelemetryImage, which passes its variables and options on to a writer over its own memory.
 * Results are then read back either through TelemetryMemoryReader or as plain integers at the
 * offsets named in telemetry_layout.
 */
#include "telemetry_writer/telemetry_memory_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/telemetry_memory_layout.h"
#include "platform/telemetry_memory_reader.h"
#include "telemetry_image.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace layout = telemetry_layout;

namespace {

// Copies the four bytes out instead of casting the pointer, which avoids trouble with alignment
// and aliasing. The caller must keep at + 4 within the memory, as nothing is checked here.
std::int32_t header_field(const TelemetryImage& image, std::size_t at) {
  std::int32_t value = 0;
  std::memcpy(&value, image.memory().data() + at, sizeof value);
  return value;
}

TEST(TelemetryMemoryWriter, RefusesWhatItCannotPublish) {
  using Specs = std::vector<TelemetryVariableSpec>;
  // A valid list, so the buffer counts 1 and 5 and the small memory below are refused for
  // themselves and not for the variables. Two variables of one name are refused even when their
  // types differ.
  const Specs one = {{"Speed", TelemetryValueType::float32}};
  EXPECT_THROW(TelemetryImage(Specs{{std::string(33, 'x'), TelemetryValueType::float32}}),
               std::invalid_argument);
  EXPECT_THROW(TelemetryImage(Specs{{"", TelemetryValueType::float32}}), std::invalid_argument);
  EXPECT_THROW(
      TelemetryImage(Specs{{"A", TelemetryValueType::float32}, {"A", TelemetryValueType::integer}}),
      std::invalid_argument);
  EXPECT_THROW(TelemetryImage(Specs{{"A", TelemetryValueType::float32, 0}}), std::invalid_argument);
  EXPECT_THROW(TelemetryImage(one, {.buffer_count = 1}), std::invalid_argument);
  EXPECT_THROW(TelemetryImage(one, {.buffer_count = 5}), std::invalid_argument);

  std::vector<std::byte> small(64);
  EXPECT_THROW(TelemetryMemoryWriter(small, one), std::invalid_argument);

  // Lap has two elements, so index 2 is already past the end and three values are too many. The
  // session text is refused at 16 characters with a capacity of 16: it must be shorter than the
  // capacity.
  TelemetryImage image(
      {{"Speed", TelemetryValueType::float32}, {"Lap", TelemetryValueType::integer, 2}},
      {.session_info_capacity = 16});
  EXPECT_THROW(image.writer().set_value("Nope", 1.0), std::invalid_argument);
  EXPECT_THROW(image.writer().set_element("Lap", 2, 1.0), std::invalid_argument);
  EXPECT_THROW(image.writer().set_value("Lap", Json::array({1, 2, 3})), std::invalid_argument);
  EXPECT_THROW(image.writer().set_value("Speed", Json("fast")), std::invalid_argument);
  EXPECT_THROW(image.writer().publish_session_info(std::string(16, 'y')), std::length_error);
}

TEST(TelemetryMemoryWriter, ConvertsValuesToTheVariablesTypes) {
  TelemetryImage image({{"Int", TelemetryValueType::integer, 4},
                        {"Bits", TelemetryValueType::bit_field, 2},
                        {"Flag", TelemetryValueType::boolean, 2},
                        {"Single", TelemetryValueType::float32}});
  auto& writer = image.writer();
  // Integers are cut towards zero and held to the 32-bit range: 2.9 gives 2, -1e12 gives
  // -2147483648, 1e12 gives 2147483647, and NaN gives 0. Bit fields are held to 0 at the low end,
  // so -5 gives 0. For a boolean whatever is not zero is true, so 0.5 counts. Only the float keeps
  // its NaN.
  writer.set_value("Int",
                   Json::array({2.9, -1e12, 1e12, std::numeric_limits<double>::quiet_NaN()}));
  writer.set_value("Bits", Json::array({-5, 4294967295.0}));
  writer.set_value("Flag", Json::array({0.0, 0.5}));
  writer.set_value("Single", std::numeric_limits<double>::quiet_NaN());
  writer.publish_tick();
  TelemetryMemoryReader reader(image.memory());
  // The reader's frame is taken by freeze, so this must come before frame() is used.
  reader.freeze();

  EXPECT_EQ(reader.frame()->read("Int"), Json::array({2, -2147483648LL, 2147483647, 0}));
  EXPECT_EQ(reader.frame()->read("Bits"), Json::array({0u, 4294967295u}));
  EXPECT_EQ(reader.frame()->read("Flag"), Json::array({false, true}));
  EXPECT_TRUE(std::isnan(reader.frame()->read("Single")->get<double>()));
}

TEST(TelemetryMemoryWriter, HeaderDescribesTheImage) {
  TelemetryImage image({{"Speed", TelemetryValueType::float32}},
                       {.buffer_count = 4, .tick_rate = 30});
  image.writer().set_connected(true);
  image.writer().publish_tick();
  image.writer().publish_tick();
  image.writer().publish_session_info("A: 1\n");

  EXPECT_EQ(header_field(image, layout::kVersionAt), layout::kVersion);
  EXPECT_EQ(header_field(image, layout::kStatusAt), 1);
  EXPECT_EQ(header_field(image, layout::kTickRateAt), 30);
  EXPECT_EQ(header_field(image, layout::kBufferCountAt), 4);
  EXPECT_EQ(header_field(image, layout::kVariableCountAt), 1);
  EXPECT_EQ(header_field(image, layout::kSessionInfoUpdateAt), 1);
  std::vector<std::int32_t> ticks;
  for (int i = 0; i < 4; ++i)
    ticks.push_back(header_field(image, layout::kBufferDescriptorsAt + 16 * i));
  EXPECT_EQ(ticks, (std::vector<std::int32_t>{1, 2, 0, 0}));
  EXPECT_EQ(image.writer().tick_count(), 2);

  image.writer().set_connected(false);
  EXPECT_EQ(header_field(image, layout::kStatusAt), 0);
}

TEST(TelemetryMemoryWriter, ReadsVariableTablesWrittenAsJson) {
  const Json table = {{"Speed", {{"type", "float"}, {"unit", "m/s"}}},
                      {"CarIdxLap", {{"type", "int"}, {"count", 64}}},
                      {"Flags", {{"type", "bitField"}}}};
  const auto specs = variable_specs_from_json(table);
  // Specs follow the order of the table, not the alphabet: Speed stays ahead of CarIdxLap.
  ASSERT_EQ(specs.size(), 3u);
  EXPECT_EQ(specs[0].name, "Speed");
  EXPECT_EQ(specs[0].unit, "m/s");
  EXPECT_EQ(specs[1].count, 64);
  EXPECT_EQ(specs[2].type, TelemetryValueType::bit_field);

  // An unknown type, a missing type and a table that is not an object are each refused; there is
  // no default type.
  EXPECT_THROW(variable_specs_from_json({{"X", {{"type", "quaternion"}}}}), std::invalid_argument);
  EXPECT_THROW(variable_specs_from_json({{"X", {{"count", 1}}}}), std::invalid_argument);
  EXPECT_THROW(variable_specs_from_json(Json(3)), std::invalid_argument);
}

}  // namespace
