// The stream's pace, on simulated time: snapshots come every P with some
// jitter, each is offered to the pace at once, and its timer is followed.
#include "local_api/stream/stream_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace quorvant::local_api;

namespace {

using namespace std::chrono_literals;
using Clock = StreamPace::Clock;
using Duration = Clock::duration;

struct Write {
  Duration at;
  Duration age;  // of the snapshot it carried
};

// Writes of a stream joined at 0 (written at once) while snapshots come at
// `snapshots` (offsets from the join); the pace's timer is honoured.
std::vector<Write> run_pace(int hz, const std::vector<Duration>& snapshots, Duration until) {
  const Clock::time_point zero{};
  StreamPace pace(hz);
  std::vector<Write> writes{{0ns, 0ns}};
  pace.wrote(zero);
  std::optional<Duration> held;  // the snapshot in hand
  constexpr Duration kNoTimer = Duration::max();
  Duration timer = kNoTimer;  // the pace's wait
  const auto decide = [&](Duration now) {
    if (!held) return;
    const auto wait = pace.wait(zero + now, zero + *held);
    if (wait) {
      timer = *wait - zero;
      return;
    }
    writes.push_back({now, now - *held});
    pace.wrote(zero + now);
    held.reset();
    timer = kNoTimer;
  };
  std::size_t next = 0;
  for (;;) {
    const Duration snapshot = next < snapshots.size() ? snapshots[next] : until;
    if (timer != kNoTimer && timer <= snapshot) {
      const Duration at = timer;
      timer = kNoTimer;
      decide(at);
      continue;
    }
    if (snapshot >= until) break;
    held = snapshot;
    ++next;
    decide(snapshot);
  }
  return writes;
}

// Every `period`, a few milliseconds early or late.
std::vector<Duration> snapshots_every(Duration period, Duration until) {
  static constexpr int kJitterMs[] = {0, 2, -1, 3, -2, 1, -3, 0, 2, -2};
  std::vector<Duration> times;
  for (int k = 1; k * period < until; ++k) {
    times.push_back(k * period + std::chrono::milliseconds(kJitterMs[k % 10]));
  }
  return times;
}

TEST(StreamPaceTest, AnEvenCadenceOfFreshSnapshotsAndNeverMoreThanHzInASecond) {
  constexpr Duration kRun = 20s;
  constexpr Duration kJitter = 3ms;
  for (const Duration period : {50ms, 51ms, 55ms}) {
    for (int hz = 1; hz <= 20; ++hz) {
      SCOPED_TRACE(testing::Message()
                   << "hz=" << hz << " snapshots every " << period.count() / 1000000 << " ms");
      const auto snapshots = snapshots_every(period, kRun);
      const auto writes = run_pace(hz, snapshots, kRun);
      // Snapshots slower than the beat: every one goes out.
      if (hz * period > 1s) {
        ASSERT_EQ(writes.size(), snapshots.size() + 1);
      }
      const Duration beat = Duration(1s) / hz;
      // Not fewer than the gaps allow.
      ASSERT_GE(writes.size(), static_cast<std::size_t>(kRun / (beat + period + 2 * kJitter)));
      for (std::size_t i = 0; i < writes.size(); ++i) {
        // Counting the first: any hz + 1 writes span more than a second.
        if (i + hz < writes.size()) {
          ASSERT_GE(writes[i + hz].at - writes[i].at, 1s) << i;
        }
        if (i == 0) continue;
        ASSERT_LE(writes[i].at - writes[i - 1].at, beat + period + 2 * kJitter) << i;
        ASSERT_GE(writes[i].at - writes[i - 1].at, beat - 5ms) << i;
        // Written as the snapshot came, as fresh as at 20 Hz.
        ASSERT_EQ(writes[i].age, 0ns) << i;
      }
    }
  }
}

TEST(StreamPaceTest, AHeldSnapshotGoesOutWhenNoFresherOneComesAfterThePaceOpens) {
  // hz=2: the pace opens at 495 ms; the last snapshot came at 300 ms.
  const auto writes = run_pace(2, {300ms}, 5s);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].at, 495ms + kFresherSnapshotWait);
  // One that comes meanwhile goes out at once, in its place.
  const auto fresher = run_pace(2, {300ms, 520ms}, 5s);
  ASSERT_EQ(fresher.size(), 2u);
  EXPECT_EQ(fresher[1].at, 520ms);
  EXPECT_EQ(fresher[1].age, 0ns);
}

}  // namespace
