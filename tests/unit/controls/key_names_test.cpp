/*
 * Checks the path from a key name to a virtual key code and, in builds with X11, on to a key
 * symbol. One shared list of names feeds both steps, so a name added there is tested against both
 * tables. The remaining tests pin single codes, the round trip through VK_TO_KEY, and the names
 * and codes that must fail with a PlatformError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls.h"
#include "platform/virtual_key.h"
#include "platform/window_service.h"
#ifdef QUORVANT_HAVE_X11
#include <X11/keysym.h>

#include "platform/x11/x11_key_symbols.h"
#endif

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::platform;

namespace {

// Every key name the daemon may press.
std::vector<std::string> daemon_key_names() {
  // The loops below add i, s and others a second time, which does no harm because the list is just
  // walked. "186" is a key code written as a decimal number.
  std::vector<std::string> names = {"alt",   "escape", "i",     "s",     ";",
                                    "shift", "ctrl",   "enter", "space", "186"};
  for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
  for (int n = 1; n <= 12; ++n) names.push_back("f" + std::to_string(n));
  return names;
}

TEST(KeyNames, EveryNameTheDaemonPressesHasAVirtualKey) {
  for (const auto& name : daemon_key_names()) {
    EXPECT_NO_THROW(virtual_key_for_name(name)) << name;
  }
  EXPECT_EQ(virtual_key_for_name("alt"), 0x12);
  EXPECT_EQ(virtual_key_for_name(";"), 0xBA);
  EXPECT_EQ(virtual_key_for_name("186"), 0xBA);
  EXPECT_EQ(virtual_key_for_name("a"), 0x41);
  EXPECT_EQ(virtual_key_for_name("0"), 0x30);  // the digit key, not code 0
  EXPECT_EQ(virtual_key_for_name("f12"), 0x7B);
  // A number of more than one digit is read as a decimal code: 27 is 0x1B, just as 186 above is
  // 0xBA. A single digit names its digit key instead.
  EXPECT_EQ(virtual_key_for_name("27"), 0x1B);
}

TEST(KeyNames, EveryNameOfTheBindingsNamesTheCodeItCameFrom) {
  // A round trip: looking up the name stored for a code must give back that same code, so two
  // codes in the map cannot share a name.
  for (const auto& [code, name] : VK_TO_KEY) {
    EXPECT_EQ(virtual_key_for_name(name), static_cast<int>(code)) << name;
  }
}

TEST(KeyNames, OtherNamesAreRejectedWithAPlatformError) {
  // The lookup is exact: case counts, and blanks, signs, leading zeros, fractions and chords are
  // refused. f0 and f25 are outside the function keys, and 255 is already too large for a numeric
  // code.
  for (const char* name :
       {"", "A", "Alt", "f0", "f25", "f1x", "0186", "255", "256", "-1", "ctrl+r", "1.5", " a"}) {
    EXPECT_THROW(virtual_key_for_name(name), PlatformError) << '"' << name << '"';
  }
}

#ifdef QUORVANT_HAVE_X11
TEST(X11KeySymbols, EveryNameTheDaemonPressesHasAKeySymbol) {
  for (const auto& name : daemon_key_names()) {
    EXPECT_NO_THROW(keysym_for_virtual_key(virtual_key_for_name(name))) << name;
  }
  EXPECT_EQ(keysym_for_virtual_key(virtual_key_for_name("186")), XK_semicolon);
  EXPECT_EQ(keysym_for_virtual_key(virtual_key_for_name(";")), XK_semicolon);
  EXPECT_EQ(keysym_for_virtual_key(virtual_key_for_name("alt")), XK_Alt_L);
  EXPECT_EQ(keysym_for_virtual_key(virtual_key_for_name("ctrl")), XK_Control_L);
  EXPECT_EQ(keysym_for_virtual_key(virtual_key_for_name("enter")), XK_Return);
  EXPECT_EQ(keysym_for_virtual_key(virtual_key_for_name("q")), XK_q);
  EXPECT_EQ(keysym_for_virtual_key(virtual_key_for_name("7")), XK_7);
  EXPECT_EQ(keysym_for_virtual_key(virtual_key_for_name("f11")), XK_F11);
  EXPECT_EQ(keysym_for_virtual_key(222), XK_apostrophe);
  EXPECT_EQ(keysym_for_virtual_key(0x25), XK_Left);
}

TEST(X11KeySymbols, ACodeWithoutAKeyIsAPlatformError) {
  // These codes are passed in directly, without a name lookup, so the error comes from the key
  // symbol step itself.
  for (int code : {1, 7, 0x3A, 0xFE}) EXPECT_THROW(keysym_for_virtual_key(code), PlatformError);
}
#endif

}  // namespace
