/*
 * Checks that writing variable maps with one shared SnapshotTextMemo gives the same text as
 * writing each without a memo. Frames come from read_snapshot over an image that changes between
 * ticks, and the single memo lives through the whole test, so each step starts from what the
 * earlier writes left in it.
 */
#include "core/variable_text_memo.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fake_simulator.h"
#include "telemetry/read_snapshot.h"
#include "telemetry_image.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::telemetry;
using namespace quorvant::testing;

namespace {

const Json kBindings = Json::object();

std::string fresh(const RawVariableMap& raw) {
  std::string out;
  raw.write_json(out);
  return out;
}

// The image is published and marked connected before it is returned, so it can be read at once.
std::unique_ptr<TelemetryImage> image_with(std::vector<TelemetryVariableSpec> variables) {
  auto image = std::make_unique<TelemetryImage>(std::move(variables));
  image->writer().publish_tick();
  image->writer().set_connected(true);
  return image;
}

// Frames written one after another with one memo: each text is what a fresh
// write of that frame gives, whatever changed in between, whether a value, one
// element of an array, nothing, or the whole table.
TEST(VariableTextMemo, EveryFrameWritesItsOwnValues) {
  auto image = image_with({{"Speed", TelemetryValueType::float32},
                           {"Gear", TelemetryValueType::integer},
                           {"Flags", TelemetryValueType::boolean, 4},
                           {"Dist", TelemetryValueType::float32, 64},
                           {"Time", TelemetryValueType::float64}});
  FakeSimulator sim(image->memory());
  SnapshotTextMemo memo;
  const auto with_memo = [&memo](const RawVariableMap& raw) {
    // The prefix is 8 characters long and substr(8) cuts it off again. With it the map starts at
    // offset 8 of the output, not 0, so a memo that mixed up the two positions would give wrong
    // text.
    std::string out = "{\"raw\": ";  // text before the map is no part of its values
    raw.write_json(out, memo);
    return out.substr(8);
  };
  const auto next_frame = [&] {
    image->writer().publish_tick();
    return read_snapshot(sim, kBindings).raw;
  };

  const auto first = read_snapshot(sim, kBindings).raw;
  EXPECT_EQ(with_memo(*first), fresh(*first));

  // 41.5 and 0.25 are exact in float32, so the text shows them unchanged. The array changes hit
  // the last element of one and the first of another.
  image->writer().set_value("Speed", 41.5);
  image->writer().set_element("Dist", 63, 0.25);
  image->writer().set_element("Flags", 0, 1);
  const auto second = next_frame();
  EXPECT_EQ(with_memo(*second), fresh(*second));
  EXPECT_NE(fresh(*second).find("\"Speed\": 41.5"), std::string::npos);

  const auto unchanged = next_frame();
  EXPECT_EQ(with_memo(*unchanged), fresh(*unchanged));

  image->writer().set_value("Time", std::numeric_limits<double>::quiet_NaN());
  // Going from 0 to -1 makes the text one character longer, so whatever follows Gear moves.
  image->writer().set_value("Gear", -1);
  const auto third = next_frame();
  EXPECT_EQ(with_memo(*third), fresh(*third));
  EXPECT_EQ(with_memo(*first), fresh(*first));  // an older frame again

  // Another table reuses the name Gear with a different type and position. Text kept for the old
  // table must not be taken for it, nor the other way round when the third frame is written again
  // afterwards.
  auto other =
      image_with({{"Gear", TelemetryValueType::float32}, {"RPM", TelemetryValueType::float32}});
  other->writer().set_value("Gear", 2.5);
  other->writer().publish_tick();
  FakeSimulator other_sim(other->memory());
  const auto other_table = read_snapshot(other_sim, kBindings).raw;
  EXPECT_EQ(with_memo(*other_table), fresh(*other_table));
  EXPECT_EQ(with_memo(*third), fresh(*third));
}

}  // namespace
