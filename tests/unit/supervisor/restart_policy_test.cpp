/*
 * Drives the restart policy with a fake clock that the tests advance by hand, so delays compare
 * exactly and no real time passes. A run is reported as started, then the clock moves, then ended,
 * because the policy judges the run by the time between those two calls. Back-off state lives in
 * the policy and carries over from one call of the delays helper to the next within a test.
 */
#include "supervisor/restart_policy.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_clock.h"

using namespace quorvant::supervisor;
using quorvant::testing::FakeClock;

namespace {

struct EndCase {
  const char* name;
  ExitKind kind;
  bool session_ending;
  bool restart;
};

TEST(RestartPolicy, RestartsOnlyAbnormalEndsOutsideTheSessionsEnd) {
  const EndCase cases[] = {
      {"clean exit (0)", ExitKind::clean, false, false},
      {"refused second daemon (1)", ExitKind::refused, false, false},
      {"crash, kill or hang", ExitKind::abnormal, false, true},
      {"crash during log-off", ExitKind::abnormal, true, false},
      {"clean exit during log-off", ExitKind::clean, true, false},
      {"refusal during log-off", ExitKind::refused, true, false},
  };
  for (const EndCase& c : cases) {
    // A fresh policy for each case keeps an earlier crash from raising the delay, so a restart
    // here waits the first step, 1.0 s.
    FakeClock clock;
    RestartPolicy policy(clock);
    policy.started();
    clock.advance(5);
    const RestartDecision decision = policy.ended(c.kind, c.session_ending);
    EXPECT_EQ(decision.restart, c.restart) << c.name;
    if (c.restart) {
      EXPECT_EQ(decision.delay, 1.0) << c.name;
    }
  }
}

// Delays after each of a run of crashes, each `ran` seconds after its start.
std::vector<double> delays(RestartPolicy& policy, FakeClock& clock,
                           const std::vector<double>& runs) {
  std::vector<double> got;
  for (const double ran : runs) {
    policy.started();
    clock.advance(ran);
    const RestartDecision decision = policy.ended(ExitKind::abnormal, false);
    EXPECT_TRUE(decision.restart);
    got.push_back(decision.delay);
    // Waits out the back-off before the next start, as a supervisor would.
    clock.advance(decision.delay);
  }
  return got;
}

TEST(RestartPolicy, BackOffDoublesToAMinuteAndNeverGivesUp) {
  FakeClock clock;
  RestartPolicy policy(clock);
  // Doubling 32 would give 64, so the seventh delay is cut to 60 and stays there.
  const std::vector<double> quick(12, 2.0);
  EXPECT_EQ(delays(policy, clock, quick),
            (std::vector<double>{1, 2, 4, 8, 16, 32, 60, 60, 60, 60, 60, 60}));
}

TEST(RestartPolicy, TenMinutesOfRunningBringTheBackOffBackToOneSecond) {
  FakeClock clock;
  RestartPolicy policy(clock);
  EXPECT_EQ(delays(policy, clock, {1, 1, 1, 1}), (std::vector<double>{1, 2, 4, 8}));
  // Just under ten minutes keeps doubling; ten minutes resets.
  EXPECT_EQ(delays(policy, clock, {599.9}), std::vector<double>{16});
  EXPECT_EQ(delays(policy, clock, {600, 3, 3}), (std::vector<double>{1, 2, 4}));
  // A clean end in between changes nothing of the back-off.
  policy.started();
  EXPECT_FALSE(policy.ended(ExitKind::clean, false).restart);
  // The last delay was 4, so 8 shows that the clean end neither reset nor advanced the doubling.
  EXPECT_EQ(delays(policy, clock, {3}), std::vector<double>{8});
}

TEST(RestartPolicy, BackOffTimesAreSettable) {
  FakeClock clock;
  RestartPolicy policy(clock, Backoff{0.25, 1.0, 5.0});
  // The doubling stops at 1.0, and the run of 6 s passes the 5 s limit and starts again at 0.25.
  EXPECT_EQ(delays(policy, clock, {0.1, 0.1, 0.1, 0.1, 6, 0.1}),
            (std::vector<double>{0.25, 0.5, 1.0, 1.0, 0.25, 0.5}));
}

}  // namespace
