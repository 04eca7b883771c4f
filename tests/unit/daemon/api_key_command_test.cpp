/*
 * Gives set_api_key_command "-" as the key, so that it reads the key from a stream, then reads the
 * stored state back through the same loader and compares it with the expected exit status.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/api_key.h"
#include "daemon/program_commands.h"
#include "fake_environment.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

TEST(SetApiKeyCommand, AKeyFromStandardInputStaysOutOfTheProcessList) {
  TempDir home;
  TempDir program_dir;
  FakeEnvironment env{home.path()};
  core::EnvLoader loader{env, program_dir.path(), false};
  const struct {
    std::string input;
    int status;
  } cases[] = {
      {"venue-key-0123456789\n", 0},
      {"venue-key-0123456789\r\n", 0},
      {"venue-key-0123456789", 0},
      {"short\n", 2},
      {"", 2},
  };
  for (const auto& c : cases) {
    // The cases share one home folder: without this, "short\n" would still find the key stored by
    // the case before it.
    core::ApiKeyFile(loader).clear();
    std::istringstream in(c.input);
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(daemon::set_api_key_command(loader, "-", in, out, errors), c.status) << c.input;
    const core::ApiKeyState state = core::ApiKeyFile(loader).read();
    EXPECT_EQ(state.kind,
              c.status == 0 ? core::ApiKeyState::Kind::key : core::ApiKeyState::Kind::none);
    if (c.status == 0) {
      EXPECT_EQ(state.key, "venue-key-0123456789");
    }
    // Checked for both streams and for each status, so neither a success nor an error message may
    // repeat the key.
    EXPECT_EQ((out.str() + errors.str()).find("venue-key-0"), std::string::npos);
  }
}

}  // namespace
