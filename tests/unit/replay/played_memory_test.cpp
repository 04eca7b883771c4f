/*
 * Drives PlayedMemory directly and looks at the result as a reader of the memory would, through
 * WatchedMemory. Each test hands it a factory for blocks, gives it a layout and then publishes
 * frames, checking when a block is replaced and how tick counts are adjusted. The layout has to be
 * set before the first frame.
 */
#include "replay/played_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "scripted_recording.h"

using namespace quorvant;
using namespace quorvant::replay;
using namespace quorvant::testing;

namespace {

// Eight bytes is the buffer size of scripted_layout(), with the session tick in the first four;
// the rest stays zero.
std::vector<std::byte> buffer_of(std::int32_t session_tick) {
  std::vector<std::byte> buffer(8);
  std::memcpy(buffer.data(), &session_tick, sizeof session_tick);
  return buffer;
}

TEST(PlayedMemory, ASessionInfoTooLargeForTheBlockComesBackInALargerOne) {
  FakeClock clock;
  WatchedMemory watch(clock);
  PlayedMemory memory([&](std::size_t size) { return watch.make(size); });
  memory.use_layout(scripted_layout());
  ASSERT_TRUE(memory.frame(10, buffer_of(10)));
  const std::string large(3 << 20, 'x');
  // False means that the 3 MiB text doesn't fit. It is kept all the same: after go_away() the next
  // frame makes a second block that already holds it.
  EXPECT_FALSE(memory.session_info(large));
  memory.go_away();
  ASSERT_TRUE(memory.frame(13, buffer_of(13)));
  EXPECT_EQ(memory.blocks_made(), 2);
  const MemorySight sight = watch.look();
  EXPECT_TRUE(sight.connected);
  EXPECT_EQ(sight.session_info.size(), large.size());
  EXPECT_EQ(sight.tick, 13);
}

TEST(PlayedMemory, TicksAtOrBelowZeroAreRaisedAndABufferOfAnotherSizeIsRefused) {
  FakeClock clock;
  WatchedMemory watch(clock);
  PlayedMemory memory([&](std::size_t size) { return watch.make(size); });
  memory.use_layout(scripted_layout());
  ASSERT_TRUE(memory.frame(-5, buffer_of(1)));
  EXPECT_EQ(watch.look().tick, 1);
  // The shift that raised -5 to 1 is kept, so -4 becomes 2 and the distance between frames
  // survives.
  ASSERT_TRUE(memory.frame(-4, buffer_of(2)));
  EXPECT_EQ(watch.look().tick, 2);
  EXPECT_THROW(memory.frame(-3, std::vector<std::byte>(7)), std::invalid_argument);
}

TEST(PlayedMemory, CountsUsedUpGoAwayAndComeBackInAFreshBlockFromOne) {
  FakeClock clock;
  WatchedMemory watch(clock);
  PlayedMemory memory([&](std::size_t size) { return watch.make(size); });
  memory.use_layout(scripted_layout());
  const std::int32_t top = std::numeric_limits<std::int32_t>::max();
  ASSERT_TRUE(memory.frame(top - 1, buffer_of(1)));
  ASSERT_TRUE(memory.frame(top, buffer_of(2)));
  EXPECT_EQ(watch.look().tick, top);
  ASSERT_TRUE(memory.frame(5, buffer_of(3)));  // would be top + 1
  EXPECT_FALSE(memory.present());
  EXPECT_FALSE(watch.look().connected);
  EXPECT_EQ(watch.look().session_tick, 2) << "nothing written";
  ASSERT_TRUE(memory.frame(5, buffer_of(3)));
  EXPECT_EQ(memory.blocks_made(), 2);
  EXPECT_EQ(watch.look().tick, 1);
  // The recorded step from 5 to 8 is kept, so the count goes from 1 to 4.
  ASSERT_TRUE(memory.frame(8, buffer_of(4)));
  EXPECT_EQ(watch.look().tick, 4);
}

TEST(PlayedMemory, GoesAwayDisconnectedWhenItEnds) {
  FakeClock clock;
  WatchedMemory watch(clock);
  {
    PlayedMemory memory([&](std::size_t size) { return watch.make(size); });
    memory.use_layout(scripted_layout());
    ASSERT_TRUE(memory.frame(1, buffer_of(1)));
    EXPECT_TRUE(watch.look().connected);
  }
  EXPECT_EQ(watch.look().block, 0) << "the block is gone";
}

}  // namespace
