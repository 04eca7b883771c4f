/*
 * Runs is_acceptable_rig_id over a table of byte strings: spaces, single quotes and UTF-8 letters
 * pass, while empty text, double quotes, backslashes and control characters are refused.
 */
#include "local_api/rig_id_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvant;
using namespace quorvant::local_api;

namespace {

TEST(RigIdRules, RefusesWhatTheEnvLineCannotHold) {
  const struct {
    // A std::string and not a C string, so the case with a NUL inside reaches the check with all
    // three bytes.
    std::string rig_id;
    bool acceptable;
  } cases[] = {
      {"rig-1", true},
      {"Rig 7 (left)", true},
      {"Caf\xC3\xA9 \xF0\x9F\x8F\x81", true},  // é and a flag
      {"\xC2\xA0nbsp", true},                  // U+00A0 is no control character
      {"'single'", true},
      {"", false},
      {"a\"b", false},
      {"a\\b", false},
      {"a\nb", false},
      {"a\rb", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"a\x1F", false},
      {"a\x7F", false},
      {"a\xC2\x80", false},  // U+0080
      {"a\xC2\x85", false},  // U+0085, next line
      {"a\xC2\x9F", false},  // U+009F
  };
  for (const auto& c : cases) EXPECT_EQ(is_acceptable_rig_id(c.rig_id), c.acceptable) << c.rig_id;
}

}  // namespace
