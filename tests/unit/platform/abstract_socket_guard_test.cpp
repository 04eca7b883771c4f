/*
 * Outside Windows, checks that two guards on one name exclude each other within a single process
 * and that the name is free again once its holder is destroyed.
 */
#ifndef _WIN32

#include "platform/posix/abstract_socket_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvant;
using namespace quorvant::platform;

namespace {

TEST(AbstractSocketGuard, SecondHolderIsRefusedUntilTheFirstGoes) {
  // The process id keeps test runs that overlap from refusing each other.
  const std::string name = "quorvant-guard-test-" + std::to_string(::getpid());
  auto first = std::make_unique<AbstractSocketGuard>(name);
  EXPECT_EQ(first->check_single_instance(), InstanceCheck::held);
  AbstractSocketGuard second(name);
  EXPECT_EQ(second.check_single_instance(), InstanceCheck::already_running);
  // Held by pointer so that it can go while the second guard, refused before, still exists to ask
  // again.
  first.reset();
  EXPECT_EQ(second.check_single_instance(), InstanceCheck::held);
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(AbstractSocketGuard, RunsOnPosixSystems) {
  GTEST_SKIP() << "the abstract-socket guard is the Linux guard; Windows takes the named mutex "
                  "(tests/unit/windows)";
}

#endif
