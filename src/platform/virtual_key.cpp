/*
 * Maps a key name to its virtual-key code by trying the fixed names, single letters and digits,
 * function keys and decimal codes in that order, and throws when none matches. The order matters
 * for a single digit: "5" is the digit key, 0x30 + 5 = 0x35, and does not reach the decimal codes.
 * Matching is case-sensitive.
 */
#include "platform/virtual_key.h"

#include <charconv>
#include <string>

#include "platform/window_service.h"

namespace quorvant::platform {

namespace {

struct NamedKey {
  std::string_view name;
  int code;
};

constexpr NamedKey kNamedKeys[] = {
    {"alt", kVkMenu},     {"shift", kVkShift}, {"ctrl", kVkControl}, {"escape", kVkEscape},
    {"enter", kVkReturn}, {"space", kVkSpace}, {";", kVkOem1},
};

constexpr int kVkDigit0 = 0x30;
constexpr int kVkLetterA = 0x41;
constexpr int kVkF1 = 0x70;
constexpr int kFunctionKeys = 24;

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "f1".."f24", or 0.
int function_key_code(std::string_view key) {
  // A zero after the "f" is refused, so neither "f0" nor "f01" is a function key. "f12" gives 0x70
  // + 12 - 1 = 0x7B.
  if (key.size() < 2 || key[0] != 'f' || !all_digits(key.substr(1)) || key[1] == '0') return 0;
  int number = 0;
  std::from_chars(key.data() + 1, key.data() + key.size(), number);
  return number <= kFunctionKeys ? kVkF1 + number - 1 : 0;
}

// A code in decimal digits: 1..254 (0 and 255 are no keys).
int decimal_code(std::string_view key) {
  // Three digits are enough for 254 and cannot overflow an int. Leading zeros are accepted, so
  // "05" gives code 5, which "5" cannot.
  if (!all_digits(key) || key.size() > 3) return 0;
  int code = 0;
  std::from_chars(key.data(), key.data() + key.size(), code);
  return code >= 1 && code <= 254 ? code : 0;
}

}  // namespace

int virtual_key_for_name(std::string_view key) {
  for (const auto& named : kNamedKeys) {
    if (named.name == key) return named.code;
  }
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return kVkLetterA + (key[0] - 'a');
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return kVkDigit0 + (key[0] - '0');
  if (int code = function_key_code(key); code != 0) return code;
  if (int code = decimal_code(key); code != 0) return code;
  throw PlatformError("unknown key name '" + std::string(key) + "'");
}

}  // namespace quorvant::platform
