#ifndef _WIN32

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/posix/abstract_socket_guard.h"

using namespace quorvant;
using namespace quorvant::platform;

namespace {

using namespace std::chrono_literals;

std::string guard_name() {
  return "quorvant-stop-test-" + std::to_string(::getpid());
}

TEST(AbstractSocketStop, ARequestMadeBeforeAnyoneListensRaisesTheSignal) {
  // Declared first so it outlives the guard, whose listener may still be
  // inside raise() when the wait below returns.
  StopSignal stop;
  AbstractSocketGuard guard(guard_name());
  ASSERT_EQ(guard.check_single_instance(), InstanceCheck::held);
  // This process does not end, so the asker gives up waiting; the request stays.
  EXPECT_EQ(request_stop_of(guard_name(), 50ms), StopRequest::still_running);
  guard.listen_for_stop(stop);
  EXPECT_TRUE(stop.wait_for(10.0));
}

TEST(AbstractSocketStop, NoHolderMeansNotRunningAndAGuardGoesWhileListening) {
  EXPECT_EQ(request_stop_of(guard_name(), 50ms), StopRequest::not_running);
  StopSignal stop;
  {
    AbstractSocketGuard guard(guard_name());
    ASSERT_EQ(guard.check_single_instance(), InstanceCheck::held);
    guard.listen_for_stop(stop);
  }  // the listener ends with its guard
  EXPECT_FALSE(stop.raised());
  EXPECT_EQ(request_stop_of(guard_name(), 50ms), StopRequest::not_running);
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(AbstractSocketStop, RunsOnPosixSystems) {
  GTEST_SKIP() << "Windows takes stop requests through a named event (tests/unit/windows)";
}

#endif
