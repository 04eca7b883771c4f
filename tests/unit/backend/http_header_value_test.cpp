#include "backend/http_header_value.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace quorvant;
using namespace quorvant::backend;

namespace {

TEST(HttpHeaderValue, ControlCharactersAndWhiteSpaceAtEitherEndCannotBeSent) {
  const std::pair<std::string, bool> cases[] = {
      {"rig-1", true},
      {"", true},
      {"rig one", true},
      {"rig 1", true},
      {"rig\tone", true},  // HTTP allows a TAB inside a value
      {"Rig \xC3\xA9t\xC3\xA9", true},
      {" rig", false},
      {"rig ", false},  // parsers strip it: the laps would go to another rig
      {"\trig", false},
      {"rig\t", false},
      {"rig\r\nX-Evil: 1", false},
      {"rig\n", false},
      {"rig\r", false},
      {std::string("rig\0one", 7), false},
      {"rig\x01", false},
      {"rig\x1F", false},
      {"rig\x7F", false},
  };
  for (const auto& [value, valid] : cases) {
    EXPECT_EQ(is_valid_header_value(value), valid) << '"' << value << '"';
  }
}

}  // namespace
