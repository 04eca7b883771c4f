#include "local_api/stream/flood_meter.h"

#include <gtest/gtest.h>

namespace {

using quorvant::local_api::FloodMeter;
using std::chrono::milliseconds;

constexpr auto kWindow = milliseconds(10000);

TEST(FloodMeter, MoreThanTheFramesOrBytesWithinAnyWindowIsAFlood) {
  const struct {
    const char* name;
    int frames;
    std::size_t bytes_each;
    milliseconds apart;
    bool flood;
  } cases[] = {
      {"64 frames at once", 64, 0, milliseconds(0), false},
      {"65 frames at once", 65, 0, milliseconds(0), true},
      {"65 frames within the window", 65, 10, milliseconds(156), true},
      {"a frame every window's 64th, for ever", 500, 10, milliseconds(157), false},
      {"64 KiB in 64 frames", 64, 1024, milliseconds(0), false},
      {"a byte past 64 KiB", 2, 32 * 1024 + 1, milliseconds(0), true},
      {"64 KiB a window, for ever", 300, 1024, milliseconds(157), false},
  };
  for (const auto& c : cases) {
    FloodMeter meter(64, 64 * 1024, kWindow);
    const FloodMeter::Clock::time_point start{};
    bool flood = false;
    for (int i = 0; i < c.frames && !flood; ++i)
      flood = meter.heard(start + i * c.apart, c.bytes_each);
    EXPECT_EQ(flood, c.flood) << c.name;
  }
}

TEST(FloodMeter, AFrameLeavesTheCountOnceAWholeWindowHasPassed) {
  FloodMeter meter(2, 100, kWindow);
  const FloodMeter::Clock::time_point start{};
  EXPECT_FALSE(meter.heard(start, 40));
  EXPECT_FALSE(meter.heard(start + milliseconds(1), 40));
  EXPECT_TRUE(meter.heard(start + kWindow - milliseconds(1), 0));  // the first still counts
  FloodMeter later(2, 100, kWindow);
  EXPECT_FALSE(later.heard(start, 40));
  EXPECT_FALSE(later.heard(start + milliseconds(1), 40));
  EXPECT_FALSE(later.heard(start + kWindow, 40));  // the first has left: 80 bytes, 2 frames
  EXPECT_TRUE(later.heard(start + kWindow, 0));
}

}  // namespace
