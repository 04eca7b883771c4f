// The byte layout of the simulator's controls file: where a binding sits and
// how its key code word names a chord.

#include <string>

#include "controls/controls.h"

namespace quorvant::controls {

namespace {

constexpr std::size_t kRecordSize = 16;  // four little-endian 32-bit words
constexpr std::size_t kKindWordOffset = 8;
constexpr std::size_t kKeyCodeWordOffset = 12;
constexpr std::uint32_t kKeyBindingKind = 4;

constexpr std::uint32_t kShiftBit = 0x10000;
constexpr std::uint32_t kCtrlBit = 0x20000;
constexpr std::uint32_t kAltBit = 0x40000;

// The caller must make sure that offset + 4 stays within data, since data[] checks nothing. The
// bytes 41 00 01 00 give 0x00010041.
std::uint32_t read_word(std::string_view data, std::size_t offset) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The step through unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and set all the higher bits of the word.
    word |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
  }
  return word;
}

std::map<std::uint32_t, std::string> build_vk_to_key() {
  std::map<std::uint32_t, std::string> names = {
      {13, "enter"}, {16, "shift"}, {17, "ctrl"}, {18, "alt"}, {27, "escape"}, {32, "space"},
  };
  for (std::uint32_t digit = 0; digit <= 9; ++digit) names[48 + digit] = std::to_string(digit);
  for (std::uint32_t letter = 0; letter < 26; ++letter) {
    names[65 + letter] = std::string(1, static_cast<char>('a' + letter));
  }
  for (std::uint32_t number = 1; number <= 12; ++number) {
    // f1 is code 112 and f12 is code 123.
    names[111 + number] = "f" + std::to_string(number);
  }
  return names;
}

}  // namespace

// A const at namespace scope is private to its source file unless declared extern, which
// controls.h does. The map is filled at program start, so initialisers of globals in other source
// files cannot count on its contents.
const std::map<std::uint32_t, std::string> VK_TO_KEY = build_vk_to_key();

std::string key_name_for_code(std::uint32_t code) {
  auto it = VK_TO_KEY.find(code);
  return it != VK_TO_KEY.end() ? it->second : std::to_string(code);
}

std::optional<KeyChord> ControlsContext::_extract(std::string_view data,
                                                  std::span<const std::string_view> search_names) {
  for (std::string_view name : search_names) {
    std::string needle(name);
    // The NUL ties the match to the end of a name, so a search name does not match a longer one
    // that merely begins with it.
    needle.push_back('\0');
    for (std::size_t at = data.find(needle); at != std::string_view::npos;
         at = data.find(needle, at + needle.size())) {
      const std::size_t record = at + needle.size();
      // record is at most data.size(), so this subtraction cannot wrap below zero. A cut-off
      // record is passed over, and the remaining search names still get their turn.
      if (data.size() - record < kRecordSize) continue;
      const std::uint32_t key_code_word = read_word(data, record + kKeyCodeWordOffset);
      if (read_word(data, record + kKindWordOffset) == kKeyBindingKind && key_code_word != 0) {
        return _decode(key_code_word);
      }
    }
  }
  return std::nullopt;
}

// The modifiers come first so that they are already down when the main key is pressed. 0x30041 has
// bits 16 and 17 set and the low byte 65, which gives shift, ctrl, a.
KeyChord ControlsContext::_decode(std::uint32_t key_code_word) {
  KeyChord chord;
  if (key_code_word & kShiftBit) chord.emplace_back("shift");
  if (key_code_word & kCtrlBit) chord.emplace_back("ctrl");
  if (key_code_word & kAltBit) chord.emplace_back("alt");
  chord.push_back(key_name_for_code(key_code_word & 0xFF));
  return chord;
}

}  // namespace quorvant::controls
