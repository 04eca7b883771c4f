#include "platform/win32/mutex_instance_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/instance_guard_factory.h"

using namespace quorvant;
using namespace quorvant::platform;

namespace {

// Each test takes its own name, so it never meets a daemon on the machine.
std::string test_mutex_name(const char* test) {
  return std::string("Local\\QuorvantGuardTest-") + test;
}

TEST(MutexInstanceGuard, SecondGuardOfTheSameNameIsRefusedWhileTheFirstIsHeld) {
  const std::string name = test_mutex_name("second");
  MutexInstanceGuard first(name);
  ASSERT_EQ(first.check_single_instance(), InstanceCheck::held);
  MutexInstanceGuard second(name);
  EXPECT_EQ(second.check_single_instance(), InstanceCheck::already_running);
  EXPECT_EQ(second.check_single_instance(), InstanceCheck::already_running);
}

TEST(MutexInstanceGuard, NameIsFreeAgainOnceTheHolderIsGone) {
  const std::string name = test_mutex_name("released");
  {
    MutexInstanceGuard first(name);
    ASSERT_EQ(first.check_single_instance(), InstanceCheck::held);
  }
  MutexInstanceGuard later(name);
  EXPECT_EQ(later.check_single_instance(), InstanceCheck::held);
}

TEST(MutexInstanceGuard, NameTheSystemRefusesGivesANullHandle) {
  // A backslash after the namespace prefix names a folder that does not exist.
  MutexInstanceGuard guard("Local\\no-such-folder\\QuorvantGuardTest");
  EXPECT_EQ(guard.check_single_instance(), InstanceCheck::null_handle);
}

TEST(MutexInstanceGuard, NameThatIsNotUtf8GivesNoGuard) {
  MutexInstanceGuard guard("Local\\\xFF\xFE");
  EXPECT_EQ(guard.check_single_instance(), InstanceCheck::no_guard);
}

TEST(MutexInstanceGuard, IsTheGuardOfTheWindowsBuild) {
  // The daemon's own name is taken in tests/integration/windows, which run one
  // at a time: a daemon started by another test may hold it meanwhile.
  const auto guard = make_instance_guard();
  EXPECT_NE(dynamic_cast<MutexInstanceGuard*>(guard.get()), nullptr);
}

}  // namespace
