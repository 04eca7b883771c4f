/*
 * Checks the conversions between Windows-1252 and UTF-8 against fixed pairs, then against each
 * other.
 */
#include "platform/windows_1252.h"

#include <gtest/gtest.h>

using namespace quorvant;
using namespace quorvant::platform;

namespace {

TEST(Windows1252, DecodesTheWholePageIntoUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"Monza", "Monza"},
      {"\x80", "\u20AC"},  // euro sign
      {"\x9F", "\u0178"},  // Y with diaeresis
      {"Jos\xE9 P\xE9rez", "Jos\u00E9 P\u00E9rez"},
      {"\x81\x8D\x8F\x90\x9D",
       "\u0081\u008D\u008F\u0090\u009D"},  // undefined: same-number controls
      {"\xFF", "\u00FF"},
  };
  for (const auto& [cp1252, utf8] : cases) EXPECT_EQ(windows_1252_to_utf8(cp1252), utf8);
}

TEST(Windows1252, EncodesUtf8AndMarksWhatThePageLacks) {
  EXPECT_EQ(utf8_to_windows_1252("Jos\u00E9 \u20AC"), "Jos\xE9 \x80");
  EXPECT_EQ(utf8_to_windows_1252("\u4E2D"), "?");
  EXPECT_EQ(utf8_to_windows_1252("a\xC3"), "a?");  // cut sequence
  // Bytes without a character, such as 0x81, must survive too. They do because decoding keeps
  // their number as a control character; encoding would otherwise give "?".
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(utf8_to_windows_1252(windows_1252_to_utf8(one)), one) << byte;
  }
}

}  // namespace
