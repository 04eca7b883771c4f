#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/environment.h"

using namespace quorvant;
using namespace quorvant::platform;

namespace {

// Each new variable may make the C library move its table of variables; a
// read that walks the old table at that moment reads freed memory. Reads and
// sets go through one object, which keeps them apart.
TEST(ProcessEnvironment, ReadsWhileAnotherThreadAddsVariables) {
  ProcessEnvironment env;
  env.set("QUORVANT_TEST_STEADY", "steady");
  constexpr int kVariables = 2000;
  std::jthread setter([&env] {
    for (int i = 0; i < kVariables; ++i) {
      env.set("QUORVANT_TEST_GROWN_" + std::to_string(i), std::to_string(i));
    }
  });
  for (int i = 0; i < kVariables; ++i) {
    ASSERT_EQ(env.get("QUORVANT_TEST_STEADY"), "steady");
  }
  setter.join();
  EXPECT_EQ(env.get("QUORVANT_TEST_GROWN_1999"), "1999");
  env.set("QUORVANT_TEST_STEADY", "");
  EXPECT_EQ(env.get("QUORVANT_TEST_STEADY"), "") << "an empty value stays set";
}

}  // namespace
