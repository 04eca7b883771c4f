/*
 * Checks that UTF-8 and wide text convert back and forth without loss, and that malformed input in
 * either direction throws instead of being replaced.
 */
#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

using namespace quorvant;
using namespace quorvant::platform;

namespace {

TEST(WideText, RoundTripsEveryPlane) {
  const std::string texts[] = {"", "RIG_ID", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8F\x81"};
  for (const auto& text : texts) EXPECT_EQ(wide_to_utf8(utf8_to_wide(text)), text);
  EXPECT_EQ(utf8_to_wide("caf\xC3\xA9"), L"caf\u00E9");
  // The character lies above U+FFFF, so its four UTF-8 bytes become two 16-bit units.
  EXPECT_EQ(utf8_to_wide("\xF0\x9F\x8F\x81").size(), 2u);  // a surrogate pair
}

TEST(WideText, RefusesBrokenText) {
  EXPECT_THROW(utf8_to_wide("\xC3"), std::runtime_error);          // cut sequence
  EXPECT_THROW(utf8_to_wide("\xED\xA0\x80"), std::runtime_error);  // encoded surrogate
  EXPECT_THROW(wide_to_utf8(std::wstring(1, wchar_t(0xD800))),
               std::runtime_error);  // lone surrogate
}

}  // namespace
