// The daemon's side of the block its supervisor shares with it (POSIX).

#ifndef _WIN32

#include "platform/supervisor_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fake_environment.h"
#include "platform/posix/supervisor_block_mapping.h"
#include "platform/supervisor_block.h"
#include "temp_dir.h"

using namespace quorvant::platform;
using quorvant::testing::FakeEnvironment;
using quorvant::testing::TempDir;

namespace {

// The link writes through its own descriptor while the checks read the supervisor's mapping, so
// they pass only if both reach the same memory.
TEST(SupervisorLink, BeatsAndTheRefusalReachTheSupervisorsBlock) {
  SupervisorBlockMapping supervisor = SupervisorBlockMapping::create();
  FakeEnvironment env;
  // The daemon gets its own descriptor of the block, as exec hands it over.
  env.set(kSupervisorLinkVariable, std::to_string(::dup(supervisor.fd())));
  const auto link = open_supervisor_link(env);
  ASSERT_NE(link, nullptr);
  link->beat();
  link->beat();
  // Beats add up rather than set a flag, and they leave the refusal at zero until it is reported.
  EXPECT_EQ(supervisor.block().beats.load(), 2u);
  EXPECT_EQ(supervisor.block().refused.load(), 0u);
  link->report_refused();
  EXPECT_EQ(supervisor.block().refused.load(), 1u);
}

TEST(SupervisorLink, NoneWithoutASupervisorOrWithALinkThatIsNotABlock) {
  TempDir dir;
  const int plain_file = ::open(dir.write("big", std::string(4096, 'x')).c_str(), O_RDWR);
  ASSERT_GE(plain_file, 0);
  // In turn: empty, not a number, negative, a number with trailing text, a descriptor number far
  // above those in use, and an open, writable file that is no supervisor block.
  const std::string links[] = {"", "x", "-1", "3x", "999999", std::to_string(plain_file)};
  for (const std::string& text : links) {
    FakeEnvironment env;
    env.set(kSupervisorLinkVariable, text);
    EXPECT_EQ(open_supervisor_link(env), nullptr) << "link \"" << text << "\"";
  }
  // Here the variable is not set at all, unlike the empty text above.
  FakeEnvironment none;
  EXPECT_EQ(open_supervisor_link(none), nullptr);
  ::close(plain_file);
}

}  // namespace

#endif  // _WIN32
