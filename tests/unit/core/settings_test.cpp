/*
 * Feeds argument lists to scan_command_line and checks the address and version in the Settings it
 * returns.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

using namespace quorvant;
using namespace quorvant::core;

namespace {

TEST(CommandLine, ScanFollowsTheArgumentsInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string url;
    std::string version;
  };
  const std::string default_url = Settings{}.rest_api_url;
  // The scan moves on by one argument even after taking a value: in the fourth row "--app-version"
  // becomes the address and is then read again as the flag that takes "1.2".
  const Case cases[] = {
      {{"daemon"}, default_url, "dev"},
      {{"daemon", "--api-url"}, default_url, "dev"},
      {{"daemon", "--api-url", "http://a", "--api-url", "http://b"}, "http://b", "dev"},
      {{"daemon", "--api-url", "--app-version", "1.2"}, "--app-version", "1.2"},
      {{"daemon", "--api-url=http://a", "--app-version=2"}, default_url, "dev"},
      {{"daemon", "--app-version", " 3 "}, default_url, " 3 "},
  };
  for (const auto& c : cases) {
    const Settings s = scan_command_line(c.args);
    EXPECT_EQ(s.rest_api_url, c.url);
    EXPECT_EQ(s.app_version, c.version);
  }
  EXPECT_EQ(default_url, "http://127.0.0.1:3008/api/daemon");
}

}  // namespace
