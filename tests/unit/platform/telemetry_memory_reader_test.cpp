/*
 * Builds simulator memory images and checks what a reader makes of them. A test fills values
 * through the image's writer and publishes a tick, then in some cases overwrites single header
 * fields or cuts the memory short. Only after that does the reader's freeze copy the image; values
 * are then read by name from the frozen frame, and session info by section. Damage to the main
 * header must fail the freeze, while damage to one variable or to the session info must cost no
 * more than that part.
 */
#include "platform/telemetry_memory_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/telemetry_memory_error.h"
#include "platform/telemetry_memory_layout.h"
#include "telemetry_image.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace layout = telemetry_layout;

namespace {

// The order matters: the name list is compared in this order, and other tests pick entries by
// position, such as 0 for Letter, 5 for SessionTime and 6 for CarIdxLap. New entries belong at the
// end.
std::vector<TelemetryVariableSpec> every_type() {
  return {
      {"Letter", TelemetryValueType::character},
      {"OnTrack", TelemetryValueType::boolean},
      {"Gear", TelemetryValueType::integer},
      {"Flags", TelemetryValueType::bit_field},
      {"FrameRate", TelemetryValueType::float32},
      {"SessionTime", TelemetryValueType::float64},
      {"CarIdxLap", TelemetryValueType::integer, 4},
      {"CarIdxOnPit", TelemetryValueType::boolean, 3},
  };
}

// The variable table's header for variable `index`, field at `field`.
std::size_t variable_field(const TelemetryImage& image, int index, std::size_t field) {
  // The table's place is read from the image itself, so this has to run before a test damages that
  // header field.
  std::int32_t table_at = 0;
  std::memcpy(&table_at, image.memory().data() + layout::kVariableHeadersOffsetAt, 4);
  return static_cast<std::size_t>(table_at) + index * layout::kVariableHeaderSize + field;
}

TEST(TelemetryMemoryReader, ReadsEveryTypeAsItsJsonValue) {
  TelemetryImage image(every_type());
  auto& writer = image.writer();
  writer.set_value("Letter", Json("\u00E9"));
  writer.set_value("OnTrack", Json(true));
  writer.set_value("Gear", Json(-1));
  // The top bit is set, so a reader that took the 32 bits as signed would return a negative
  // number.
  writer.set_value("Flags", Json(0x80000001u));
  writer.set_value("FrameRate", Json(203.5484924));
  writer.set_value("SessionTime", Json(3361.7666666818595));
  writer.set_value("CarIdxLap", Json::array({3, -1, 7, 0}));
  writer.set_value("CarIdxOnPit", Json::array({false, true, false}));
  writer.publish_tick();
  TelemetryMemoryReader reader(image.memory());

  reader.freeze();
  const auto frame = reader.frame();

  EXPECT_EQ(frame->read("Letter"), Json("\u00E9"));
  EXPECT_EQ(frame->read("OnTrack"), Json(true));
  EXPECT_EQ(frame->read("Gear"), Json(-1));
  EXPECT_EQ(frame->read("Flags"), Json(std::uint64_t{0x80000001u}));
  // Json compares numbers by value across signed and unsigned, so the stored kind needs a check of
  // its own.
  EXPECT_TRUE(frame->read("Flags")->is_number_unsigned());
  // 203.5484924 has no exact float32; this is the nearest one widened to double, so the digits
  // differ from those written.
  EXPECT_EQ(frame->read("FrameRate"), Json(203.54849243164062));
  EXPECT_EQ(frame->read("SessionTime"), Json(3361.7666666818595));
  EXPECT_EQ(frame->read("CarIdxLap"), Json::array({3, -1, 7, 0}));
  EXPECT_EQ(frame->read("CarIdxOnPit"), Json::array({false, true, false}));
  EXPECT_EQ(frame->read("NoSuchVariable"), std::nullopt);
  EXPECT_EQ(frame->table().names(),
            (std::vector<std::string>{"Letter", "OnTrack", "Gear", "Flags", "FrameRate",
                                      "SessionTime", "CarIdxLap", "CarIdxOnPit"}));
}

// No variable table and no session info: nothing is copied, and no copy is
// handed the null pointer of an empty buffer (a sanitizer would see it).
TEST(TelemetryMemoryReader, AnImageWithoutVariablesOrSessionInfoFreezes) {
  TelemetryImage image({});
  image.writer().publish_tick();
  TelemetryMemoryReader reader(image.memory());
  reader.freeze();
  EXPECT_TRUE(reader.frame()->table().variables().empty());
  // Once a freeze has run, missing session info gives a JSON null, not an error.
  EXPECT_EQ(*reader.session_section("WeekendInfo"), Json());
}

TEST(TelemetryMemoryReader, FreezesTheNewestBufferAndKeepsOldFrames) {
  TelemetryImage image({{"Tick", TelemetryValueType::integer}});
  TelemetryMemoryReader reader(image.memory());
  // The frames are read only after the loop. If a later freeze reused an earlier frame's bytes,
  // the older entries would show a later tick.
  std::vector<std::shared_ptr<const TelemetryFrame>> frames;
  for (int tick = 1; tick <= 7; ++tick) {  // more ticks than buffers: they rotate
    image.writer().set_value("Tick", tick);
    image.writer().publish_tick();
    reader.freeze();
    frames.push_back(reader.frame());
  }
  for (int tick = 1; tick <= 7; ++tick) EXPECT_EQ(frames[tick - 1]->read("Tick"), Json(tick));
}

TEST(TelemetryMemoryReader, ConnectedFollowsTheStatusBit) {
  TelemetryImage image(every_type());
  TelemetryMemoryReader reader(image.memory());
  // No freeze comes before these calls: the status is taken from the memory as it is at the call.
  EXPECT_FALSE(reader.connected());
  image.writer().set_connected(true);
  EXPECT_TRUE(reader.connected());
  // The status bit is set by now, so the false comes from the view being just 100 bytes long.
  EXPECT_FALSE(TelemetryMemoryReader(image.memory().first(100)).connected());
}

// One damaged header: `value` overwrites the 32-bit field at byte `field`, and `reason` must occur
// in the error's text.
struct BrokenHeader {
  const char* name;
  std::size_t field;
  std::int32_t value;
  const char* reason;
};

TEST(TelemetryMemoryReader, BrokenHeaderFailsTheFreezeWithItsReason) {
  // Descriptors are 16 bytes apart, so +4 and +16 + 4 hit the same field of the first and the
  // second one. Values such as 0x7ffffff0 sit just below 2^31, where adding a length in 32 bits
  // would overflow; (4 << 20) + 1 is one byte over the limit.
  const BrokenHeader cases[] = {
      {"no buffers", layout::kBufferCountAt, 0, "0 data buffers"},
      {"five buffers", layout::kBufferCountAt, 5, "5 data buffers"},
      {"negative buffer length", layout::kBufferLengthAt, -16, "not positive"},
      {"huge buffer length", layout::kBufferLengthAt, 0x7fffffff, "exceeds the limit"},
      {"buffer just over 4 MiB", layout::kBufferLengthAt, (4 << 20) + 1, "exceeds the limit"},
      {"buffer past the end", layout::kBufferDescriptorsAt + 4, 0x7ffffff0, "outside"},
      {"negative buffer offset", layout::kBufferDescriptorsAt + 16 + 4, -8, "outside"},
      {"huge variable count", layout::kVariableCountAt, 0x7fffffff, "variables"},
      {"negative variable count", layout::kVariableCountAt, -1, "variables"},
      {"variable table past the end", layout::kVariableHeadersOffsetAt, 0x7fffff00, "outside"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh image, so a failure has one cause, and the damage comes after the
    // tick so that publishing works on an intact header.
    TelemetryImage image(every_type());
    image.writer().publish_tick();
    image.poke_i32(c.field, c.value);
    TelemetryMemoryReader reader(image.memory());
    // EXPECT_THROW would check the type alone; the message is needed here to tell that the
    // intended check fired.
    try {
      reader.freeze();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const TelemetryMemoryError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

TEST(TelemetryMemoryReader, TruncatedMemoryNeverReadsPastItsEnd) {
  TelemetryImage image(every_type());
  image.writer().publish_tick();
  image.writer().publish_session_info("WeekendInfo:\n TrackName: x\n");
  const std::size_t full = image.memory().size();
  // The sizes step through the stages of a freeze: no memory, a few bytes, a header one byte
  // short, a header with nothing behind it, half the image, and one missing byte at the end.
  for (std::size_t size : {std::size_t{0}, std::size_t{8}, layout::kHeaderSize - 1,
                           layout::kHeaderSize, full / 2, full - 1}) {
    // A copy of exactly `size` bytes, so a sanitizer sees any read past it.
    std::vector<std::byte> truncated(image.memory().begin(), image.memory().begin() + size);
    TelemetryMemoryReader reader(truncated);
    EXPECT_THROW(reader.freeze(), TelemetryMemoryError) << size;
  }
}

TEST(TelemetryMemoryReader, VariableOutsideTheBufferHasNoValue) {
  TelemetryImage image(every_type());
  image.writer().set_value("Gear", 3);
  image.writer().publish_tick();
  // Four ways to spoil one entry: a count whose values run far past the buffer, an offset before
  // its start, a type number without a reading, and a count of zero. Gear, at index 2, stays
  // intact as the control.
  image.poke_i32(variable_field(image, 6, layout::kCountInVariable), 1'000'000);  // CarIdxLap
  image.poke_i32(variable_field(image, 5, layout::kOffsetInVariable), -4);        // SessionTime
  image.poke_i32(variable_field(image, 0, layout::kTypeInVariable), 9);           // Letter
  image.poke_i32(variable_field(image, 1, layout::kCountInVariable), 0);          // OnTrack
  TelemetryMemoryReader reader(image.memory());

  // This must not throw: a bad table entry loses its own value and leaves the rest of the frame
  // readable.
  reader.freeze();

  for (const char* name : {"CarIdxLap", "SessionTime", "Letter", "OnTrack"}) {
    EXPECT_EQ(reader.frame()->read(name), std::nullopt) << name;
  }
  EXPECT_EQ(reader.frame()->read("Gear"), Json(3));
  EXPECT_EQ(reader.frame()->table().variables().size(), 8u) << "still listed";
}

TEST(TelemetryMemoryReader, NameThatFillsItsFieldAndNamesListedTwice) {
  // 32 characters leave no room for a terminating zero, so the reader has to stop at the field's
  // end instead of searching for one.
  const std::string longest(32, 'N');
  TelemetryImage image({{longest, TelemetryValueType::integer},
                        {"Twice", TelemetryValueType::integer},
                        {"Other", TelemetryValueType::integer}});
  image.writer().set_value("Twice", 1);
  image.writer().set_value("Other", 2);
  image.writer().publish_tick();
  // Rename "Other" to "Twice": a read by name finds the first.
  std::memcpy(image.mutable_memory().data() + variable_field(image, 2, layout::kNameInVariable),
              "Twice", 6);
  TelemetryMemoryReader reader(image.memory());

  reader.freeze();

  // Three table entries give two names, since a repeated name is listed once.
  EXPECT_EQ(reader.frame()->table().names(), (std::vector<std::string>{longest, "Twice"}));
  EXPECT_EQ(reader.frame()->read("Twice"), Json(1));
}

TEST(TelemetryMemoryReader, SessionInfoIsReadOncePerUpdate) {
  TelemetryImage image(every_type());
  TelemetryMemoryReader reader(image.memory());
  reader.freeze();
  EXPECT_EQ(*reader.session_section("WeekendInfo"), Json(nullptr)) << "none published yet";

  image.writer().publish_session_info("WeekendInfo:\n TrackName: Jos\u00E9\n");
  reader.freeze();
  const auto first = reader.session_section("WeekendInfo");
  EXPECT_EQ((*first)["TrackName"], Json("Jos\u00E9"));  // through Windows-1252 and back
  reader.freeze();
  // This compares pointers, not contents: without a new update the same tree is handed out again.
  EXPECT_EQ(reader.session_section("WeekendInfo"), first);

  image.writer().publish_session_info("WeekendInfo:\n TrackName: Spa\n");
  reader.freeze();
  EXPECT_EQ((*reader.session_section("WeekendInfo"))["TrackName"], Json("Spa"));
  EXPECT_EQ((*first)["TrackName"], Json("Jos\u00E9")) << "an old tree never changes";
}

TEST(TelemetryMemoryReader, SessionInfoOutsideTheMemoryFailsOnlyTheSections) {
  // Each pair damages either the length or the offset, once too large and once negative.
  const std::pair<std::size_t, std::int32_t> breaks[] = {
      {layout::kSessionInfoLengthAt, 0x7ffffff0},  // past the end, and beyond the limit
      {layout::kSessionInfoLengthAt, -1},
      {layout::kSessionInfoOffsetAt, 0x7ffffff0},
      {layout::kSessionInfoOffsetAt, -64},
  };
  for (const auto& [field, value] : breaks) {
    TelemetryImage image(every_type());
    image.writer().set_value("Gear", 2);
    image.writer().publish_tick();
    image.writer().publish_session_info("WeekendInfo:\n TrackName: x\n");
    image.poke_i32(field, value);
    TelemetryMemoryReader reader(image.memory());

    // The freeze has to succeed with the broken session info in place; the error waits until a
    // section is asked for.
    reader.freeze();

    EXPECT_EQ(reader.frame()->read("Gear"), Json(2)) << value;
    EXPECT_THROW(reader.session_section("WeekendInfo"), std::runtime_error) << value;
  }
}

TEST(TelemetryMemoryReader, SectionsBeforeAnyFreezeFail) {
  TelemetryImage image(every_type());
  TelemetryMemoryReader reader(image.memory());
  EXPECT_THROW(reader.session_section("WeekendInfo"), std::runtime_error);
  // Before the first freeze there is no frame, so a caller must check the pointer or freeze first.
  EXPECT_EQ(reader.frame(), nullptr);
}

}  // namespace
