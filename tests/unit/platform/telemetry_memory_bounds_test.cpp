#include "platform/telemetry_memory_bounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hostile_session_info.h"
#include "platform/telemetry_memory_error.h"
#include "platform/telemetry_memory_reader.h"
#include "telemetry_image.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace bounds = telemetry_bounds;

namespace {

// What a freeze of `image` gives: empty when it reads, else its reason.
std::string freeze_failure(const TelemetryImage& image) {
  TelemetryMemoryReader reader(image.memory());
  try {
    reader.freeze();
    return {};
  } catch (const TelemetryMemoryError& error) {
    return error.what();
  }
}

struct VariablesCase {
  const char* name;
  int variables;  // of text characters, the costliest values for their bytes
  int count;
  const char* reason;  // empty: reads
};

TEST(TelemetryMemoryBounds, MembersAndDocumentsTooLongToWriteFailTheRead) {
  // A character takes at most 8 bytes of text and 2 of separator: 100,000 of
  // them stay under the member's 1 MiB, 110,000 pass it, and nine members
  // of 100,000 pass the document's 8 MiB.
  const VariablesCase cases[] = {
      {"a member just under", 1, 100'000, ""},
      {"a member over", 1, 110'000, "telemetry variable V0 of 110000 values could write"},
      {"members that fill a document", 7, 100'000, ""},
      {"members past a document", 9, 100'000, "status document of"},
  };
  for (const auto& c : cases) {
    std::vector<TelemetryVariableSpec> specs;
    for (int i = 0; i < c.variables; ++i) {
      specs.push_back({"V" + std::to_string(i), TelemetryValueType::character, c.count});
    }
    TelemetryImage image(specs);
    image.writer().publish_tick();
    const std::string failure = freeze_failure(image);
    if (*c.reason == '\0') {
      EXPECT_EQ(failure, "") << c.name;
    } else {
      EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
    }
  }
}

TEST(TelemetryMemoryBounds, VariablesOutsideTheBufferAreNotCounted) {
  TelemetryImage image({{"Speed", TelemetryValueType::float32}});
  image.writer().publish_tick();
  // The variable's count now reaches far past the buffer: it cannot be read,
  // so it writes nothing and the read goes on.
  std::int32_t table_at = 0;
  std::memcpy(&table_at, image.memory().data() + telemetry_layout::kVariableHeadersOffsetAt, 4);
  image.poke_i32(static_cast<std::size_t>(table_at) + telemetry_layout::kCountInVariable,
                 50'000'000);
  EXPECT_EQ(freeze_failure(image), "");
}

// Freezes until `done` holds for the reader (a longer text is parsed on a
// thread of its own), at most 30 s.
template <class Done>
bool freeze_until(TelemetryMemoryReader& reader, Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    reader.freeze();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // leave the parse the core
  }
  return false;
}

telemetry_writer::TelemetryImageOptions room_for_session_info(std::size_t bytes) {
  telemetry_writer::TelemetryImageOptions options;
  options.session_info_capacity = bytes;
  return options;
}

TEST(TelemetryMemoryBounds, SessionInfoTextOverItsBoundFailsOnlyTheSections) {
  // The area may be larger than its text (the simulator pads it with NULs):
  // the bound is the text's.
  TelemetryImage image({{"Gear", TelemetryValueType::integer}},
                       room_for_session_info(bounds::kMaxSessionInfoLength + 4096));
  image.writer().set_value("Gear", 4);
  image.writer().publish_tick();
  const std::string head = "WeekendInfo:\n TrackName: Spa\n Pad: ";
  const auto text_of = [&](std::size_t bytes) {
    return head + std::string(bytes - head.size() - 1, 'x') + "\n";
  };
  image.writer().publish_session_info(text_of(bounds::kMaxSessionInfoLength + 1));
  TelemetryMemoryReader reader(image.memory());
  reader.freeze();
  EXPECT_EQ(reader.frame()->read("Gear"), Json(4));
  try {
    reader.session_section("WeekendInfo");
    ADD_FAILURE() << "a text over the bound was read";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("exceeds the limit"), std::string::npos)
        << error.what();
  }

  image.writer().publish_session_info(text_of(bounds::kMaxSessionInfoLength));
  EXPECT_TRUE(freeze_until(reader, [&] {
    try {
      return (*reader.session_section("WeekendInfo"))["TrackName"] == Json("Spa");
    } catch (const std::runtime_error&) {
      return false;
    }
  })) << "a text of the bound's length is read";
}

// The revision's number, as its WeekendInfo and its DriverInfo both tell it.
std::string revision_text(int revision, std::size_t pad) {
  const std::string number = std::to_string(revision);
  return "WeekendInfo:\n Revision: " + number + "\n Pad: " + std::string(pad, 'p') +
         "\nDriverInfo:\n Revision: " + number + "\n";
}

TEST(TelemetryMemoryBounds, LongTextsAreTakenUpWholeAndInTheOrderPublished) {
  TelemetryImage image({{"Gear", TelemetryValueType::integer}},
                       room_for_session_info(std::size_t{1} << 20));
  image.writer().publish_tick();
  image.writer().publish_session_info(revision_text(1, 16));
  TelemetryMemoryReader reader(image.memory());
  reader.freeze();
  ASSERT_EQ((*reader.session_section("WeekendInfo"))["Revision"], Json(1)) << "read at once";

  // Long texts (parsed off the freezing thread) and a short one after them,
  // published faster than they parse: every freeze shows one whole revision,
  // its recorded text the same, and never an older one after a newer.
  const std::size_t long_pad = TelemetryMemoryReader::kInlineSessionInfoBytes * 4;
  int seen = 1;
  const auto check = [&] {
    const Json weekend = *reader.session_section("WeekendInfo");
    const Json driver = *reader.session_section("DriverInfo");
    EXPECT_EQ(weekend["Revision"], driver["Revision"]);
    const int revision = weekend["Revision"].get<int>();
    EXPECT_GE(revision, seen);
    seen = revision;
    const auto capture = reader.capture();
    EXPECT_NE(capture.session_info->text.find("Revision: " + std::to_string(revision)),
              std::string::npos);
    return revision;
  };
  for (int revision = 2; revision <= 4; ++revision) {
    image.writer().publish_session_info(revision_text(revision, long_pad));
    reader.freeze();
    check();
  }
  image.writer().publish_session_info(revision_text(5, 16));
  EXPECT_TRUE(freeze_until(reader, [&] { return check() == 5; }));
}

TEST(TelemetryMemoryBounds, HostileTextsUnderTheBoundAreReadOrFailAlone) {
  // Long enough to be parsed off the freezing thread.
  for (const auto& hostile :
       hostile_session_infos(TelemetryMemoryReader::kInlineSessionInfoBytes * 4)) {
    TelemetryImage image({{"Gear", TelemetryValueType::integer}},
                         room_for_session_info(bounds::kMaxSessionInfoLength));
    image.writer().publish_tick();
    image.writer().publish_session_info(hostile.yaml);
    TelemetryMemoryReader reader(image.memory());
    EXPECT_TRUE(freeze_until(reader,
                             [&] {
                               try {
                                 return reader.session_section("DriverInfo")->is_object();
                               } catch (const std::runtime_error&) {
                                 return false;
                               }
                             }))
        << hostile.name << ": the sound section after it";
  }
}

}  // namespace
