/*
 * Checks two pieces of shared daemon state. The kick claim must go to exactly one of several
 * competing threads, and a snapshot taken from the store must keep its values while newer ones
 * replace it there.
 */
#include "core/daemon_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/snapshot.h"

using namespace quorvant;
using namespace quorvant::core;

namespace {

TEST(DaemonState, KickClaimSucceedsExactlyOnceUnderRace) {
  // A race may not show in a single run, so it is repeated with a fresh state each round.
  for (int round = 0; round < 50; ++round) {
    DaemonState state;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      // A successful claim adds 1 and a failed one 0, so the sum counts the winners.
      threads.emplace_back([&] { winners += state.try_claim_kick(); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_TRUE(state.read().kick_in_progress);
  }
}

TEST(SnapshotStore, ReaderKeepsItsSnapshotWhileNewerOnesAreStored) {
  SnapshotStore store;
  EXPECT_TRUE(store.get_snapshot().empty());
  EXPECT_EQ(store.get_snapshot().telemetry_value("speed"), std::nullopt);

  auto make = [](double speed) {
    return Snapshot{std::make_shared<const Json>(Json{{"speed", speed}}),
                    std::make_shared<const JsonRawVariableMap>(Json{{"Speed", speed}})};
  };
  store.set_snapshot(make(1.0));
  // Must still read 1.0 after two more stores; a store that updated its data in place would show
  // 3.0.
  const Snapshot held = store.get_snapshot();
  store.set_snapshot(make(2.0));
  store.set_snapshot(make(3.0));
  EXPECT_EQ(held.telemetry_value("speed"), Json(1.0));
  EXPECT_EQ(held.raw_value("Speed"), Json(1.0));
  EXPECT_EQ(store.get_snapshot().telemetry_value("speed"), Json(3.0));
  store.set_snapshot(Snapshot{});
  EXPECT_TRUE(store.get_snapshot().empty());
}

}  // namespace
