#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/mutex_instance_guard.h"

using namespace quorvant;
using namespace quorvant::platform;

namespace {

using namespace std::chrono_literals;

struct Names {
  std::string mutex = "Local\\QuorvantStopTestMutex" + std::to_string(GetCurrentProcessId());
  std::string event = "Local\\QuorvantStopTestEvent" + std::to_string(GetCurrentProcessId());
};

TEST(MutexInstanceStop, ARequestMadeBeforeAnyoneListensRaisesTheSignal) {
  const Names names;
  // Declared first so it outlives the guard, whose listener may still be
  // inside raise() when the wait below returns.
  StopSignal stop;
  MutexInstanceGuard guard(names.mutex, names.event);
  ASSERT_EQ(guard.check_single_instance(), InstanceCheck::held);
  // The holder (this process) does not end, so the asker gives up waiting.
  EXPECT_EQ(request_stop_of(names.mutex, names.event, 100ms), StopRequest::still_running);
  guard.listen_for_stop(stop);
  EXPECT_TRUE(stop.wait_for(10.0));
}

TEST(MutexInstanceStop, NoHolderMeansNotRunningAndTheMutexGoingMeansStopped) {
  const Names names;
  EXPECT_EQ(request_stop_of(names.mutex, names.event, 100ms), StopRequest::not_running);
  StopSignal stop;
  auto guard = std::make_unique<MutexInstanceGuard>(names.mutex, names.event);
  ASSERT_EQ(guard->check_single_instance(), InstanceCheck::held);
  guard->listen_for_stop(stop);
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE,
                            std::wstring(names.event.begin(), names.event.end()).c_str());
  ASSERT_NE(event, nullptr);
  guard.reset();  // the listener ends with its guard; the event lives on through our handle
  EXPECT_FALSE(stop.raised());
  // The event still exists but the mutex is gone: the holder has ended.
  EXPECT_EQ(request_stop_of(names.mutex, names.event, 1000ms), StopRequest::stopped);
  CloseHandle(event);
}

}  // namespace
