#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

#include "core/snapshot.h"
#include "status_world.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

// The main loop's order at each connection and disconnection: the first
// snapshot is stored before `connected` is set; `connected` is cleared
// before the empty snapshot is stored.
void connect_and_disconnect(core::DaemonState& state, core::SnapshotStore& snapshots) {
  snapshots.set_snapshot(
      core::Snapshot{std::make_shared<const Json>(Json::object({{"rpm", 1}})), nullptr});
  state.with([](core::DaemonFields& f) { f.connected = true; });
  state.with([](core::DaemonFields& f) { f.connected = false; });
  snapshots.set_snapshot(core::Snapshot{});
}

TEST(StatusSources, NeverShowAConnectionWithTheEmptySnapshot) {
  StatusWorld world;
  core::DaemonState& state = world.state;
  core::SnapshotStore& snapshots = world.snapshots;

  std::atomic<long> cycles{0};
  std::jthread loop([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      connect_and_disconnect(state, snapshots);
      ++cycles;
    }
  });
  long connected_reads = 0;
  // Until a good many reads met a connection (however the threads are
  // scheduled on a busy machine), at most some seconds.
  for (long read = 0; read < 20'000'000 && (read < 100'000 || connected_reads < 500); ++read) {
    std::uint64_t seq = 0;
    const local_api::StatusSources sources = world.status.read_sources(false, seq);
    if (!sources.fields.connected) continue;
    ++connected_reads;
    ASSERT_FALSE(sources.snapshot.empty())
        << "read " << read << " after " << cycles << " cycles, seq " << seq;
  }
  EXPECT_GT(connected_reads, 0) << "the reads never met a connection";
}

}  // namespace
