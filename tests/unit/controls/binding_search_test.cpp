#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "controls/controls.h"
#include "controls_file_bytes.h"

using namespace quorvant;
using namespace quorvant::controls;

namespace {

TEST(VkToKey, NamesItsFiftyFourCodesAndNothingElse) {
  EXPECT_EQ(VK_TO_KEY.size(), 54u);
  EXPECT_EQ(key_name_for_code(13), "enter");
  EXPECT_EQ(key_name_for_code(18), "alt");
  EXPECT_EQ(key_name_for_code(32), "space");
  EXPECT_EQ(key_name_for_code(48), "0");
  EXPECT_EQ(key_name_for_code(57), "9");
  EXPECT_EQ(key_name_for_code(65), "a");
  EXPECT_EQ(key_name_for_code(90), "z");
  EXPECT_EQ(key_name_for_code(112), "f1");
  EXPECT_EQ(key_name_for_code(123), "f12");
  EXPECT_EQ(key_name_for_code(124), "124");
  EXPECT_EQ(key_name_for_code(186), "186");
  EXPECT_EQ(key_name_for_code(0), "0");
}

TEST(Decode, ModifiersComeFirstInFixedOrderThenOneMainKey) {
  struct Case {
    std::uint32_t word;
    KeyChord chord;
  };
  const std::vector<Case> cases = {
      {73, {"i"}},
      {kCtrl | 73, {"ctrl", "i"}},
      {kAlt | kCtrl | kShift | 27, {"shift", "ctrl", "alt", "escape"}},
      {kAlt | kShift | 112, {"shift", "alt", "f1"}},
      {186, {"186"}},
      {kShift | 0, {"shift", "0"}},
      // Bits 8 to 15 and 19 up are not looked at.
      {0xFFF8FF00u | 82, {"r"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ControlsContext::_decode(c.word), c.chord) << std::hex << c.word;
  }
}

std::optional<KeyChord> extract(const std::string& data, std::vector<std::string_view> names) {
  return ControlsContext::_extract(data, names);
}

TEST(Extract, FindsTheFirstCountingRecordOfTheFirstNameThatHasOne) {
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string_view> names;
    std::optional<KeyChord> chord;
  };
  const std::string tail_of_file = std::string(3, 'x');
  const std::vector<Case> cases = {
      {"a plain record",
       "head" + binding("Ignition", kCtrl | 73) + "tail",
       {"Ignition"},
       KeyChord{"ctrl", "i"}},
      {"no such name", binding("Starter", 83), {"Ignition"}, std::nullopt},
      {"the NUL is part of the name",
       "Ignition2" + std::string(1, '\0') + le_word(0) + le_word(0) + le_word(4) + le_word(73),
       {"Ignition"},
       std::nullopt},
      {"word 2 not 4, then a counting one",
       binding_record("Starter", 3, 83) + binding("Starter", kAlt | 83),
       {"Starter"},
       KeyChord{"alt", "s"}},
      {"key code word 0 does not count",
       binding("Starter", 0) + binding("Starter", 84),
       {"Starter"},
       KeyChord{"t"}},
      {"the first counting occurrence wins",
       binding("Starter", 83) + binding("Starter", 84),
       {"Starter"},
       KeyChord{"s"}},
      {"exactly 16 bytes after the NUL count", binding("Starter", 83), {"Starter"}, KeyChord{"s"}},
      {"15 bytes after the NUL do not",
       binding("Starter", 83).substr(0, std::string("Starter").size() + 1 + 15),
       {"Starter"},
       std::nullopt},
      {"a cut record after a good one",
       binding("Starter", 83) + "Starter" + std::string(1, '\0'),
       {"Starter"},
       KeyChord{"s"}},
      {"every occurrence of the first name before the second name",
       binding("Reset", 82) + binding("RunActiveReset", kCtrl | 82),
       {"RunActiveReset", "Reset"},
       KeyChord{"ctrl", "r"}},
      {"Reset matches at the tail of a longer name",
       binding_record("RunActiveReset", 2, 27) + binding("PitReset", kShift | 80),
       {"RunActiveReset", "Reset"},
       KeyChord{"shift", "p"}},
      {"a failed RunActiveReset fails again as Reset",
       binding_record("RunActiveReset", 2, 27),
       {"RunActiveReset", "Reset"},
       std::nullopt},
      {"garbage",
       std::string("\0\0\xff\x04Reset\0\x01", 11),
       {"RunActiveReset", "Reset"},
       std::nullopt},
      {"empty file", "", {"Ignition"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract(c.data, c.names), c.chord) << c.what;
  }
}

}  // namespace
