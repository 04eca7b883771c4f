#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "platform/telemetry_memory_reader.h"
#include "telemetry_image.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

// Every value of a tick holds the tick's number, so a frame that mixes two
// ticks, or a session info that mixes two versions, shows at once. The big
// array makes each copy long enough for the writer to overtake it often.
TEST(TelemetryMemoryConcurrency, ReaderNeverSeesATornFrameWhileTheWriterPublishes) {
  constexpr std::size_t kBulk = 40'000;  // near the most a member may write
  TelemetryImage image({{"Head", TelemetryValueType::float64},
                        {"Bulk", TelemetryValueType::float64, static_cast<int>(kBulk)},
                        {"Tail", TelemetryValueType::float64}},
                       {.buffer_count = 2, .session_info_capacity = 4096});
  const auto yaml_of = [](int version) {
    std::string yaml = "WeekendInfo:\n Version: " + std::to_string(version) + "\n Pad: ";
    yaml.append(static_cast<std::size_t>(100 + version % 2000),
                static_cast<char>('a' + version % 26));
    return yaml + "\n Check: " + std::to_string(version) + "\n";
  };
  image.writer().publish_tick();
  image.writer().publish_session_info(yaml_of(0));

  std::atomic<int> published{0};
  std::jthread writer([&](std::stop_token stop) {  // stopped and joined however the test ends
    for (int tick = 1; !stop.stop_requested(); ++tick) {
      for (const char* name : {"Head", "Bulk", "Tail"}) image.writer().set_value(name, tick);
      image.writer().publish_tick();
      published = tick;
      if (tick % 3 == 0) image.writer().publish_session_info(yaml_of(tick));
    }
  });

  TelemetryMemoryReader reader(image.memory());
  int frozen = 0;
  // Reads go on while the writer publishes 100 ticks, however fast either is.
  while (published < 100) {
    try {
      reader.freeze();
    } catch (const std::runtime_error&) {
      continue;  // overtaken every time: allowed, a torn frame is not
    }
    ++frozen;
    const auto frame = reader.frame();
    const auto& variables = frame->table().variables();
    const double head = frame->element<double>(variables[0], 0);
    for (std::size_t i : {std::size_t{0}, kBulk / 2, kBulk - 1}) {
      ASSERT_EQ(frame->element<double>(variables[1], i), head) << "element " << i;
    }
    ASSERT_EQ(frame->element<double>(variables[2], 0), head);
    const auto weekend = reader.session_section("WeekendInfo");
    ASSERT_EQ((*weekend)["Version"], (*weekend)["Check"]);
  }
  EXPECT_GT(frozen, 0);
}

}  // namespace
