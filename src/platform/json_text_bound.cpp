#include "platform/json_text_bound.h"

#include <string_view>

namespace quorvant::platform {

namespace {

constexpr std::size_t kSeparator = 2;  // ", " or ": "

// A string in quotes: an escaped ASCII byte takes at most 6 (\u001f), and a
// byte of a longer UTF-8 sequence at most 3 (its code point's \uXXXX, or a
// surrogate pair's 12 for 4 bytes).
std::size_t string_text_bound(std::string_view text) {
  std::size_t bytes = 2;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    bytes += byte >= 0x80 ? 3 : byte < 0x20 || byte == '"' || byte == '\\' ? 6 : 1;
  }
  return bytes;
}

std::size_t value_text_bound(std::int32_t type) {
  switch (type) {
    case 0:
      return kMostCharacterText;
    case 1:
      return 5;  // false
    default:
      return kMostNumberText;
  }
}

}  // namespace

std::size_t json_text_bound(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      std::size_t bytes = 2;
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        bytes += string_text_bound(key) + kSeparator + json_text_bound(member) + kSeparator;
      }
      return bytes;
    }
    case Json::value_t::array: {
      std::size_t bytes = 2;
      for (const auto& element : value) bytes += json_text_bound(element) + kSeparator;
      return bytes;
    }
    case Json::value_t::string:
      return string_text_bound(value.get_ref<const std::string&>());
    default:
      return kMostNumberText;
  }
}

std::size_t variable_member_text_bound(const TelemetryVariable& variable) {
  const auto count = static_cast<std::size_t>(variable.count > 0 ? variable.count : 0);
  const std::size_t values = count * (value_text_bound(variable.type) + kSeparator) + 2;
  return string_text_bound(variable.name) + kSeparator + values + kSeparator;
}

}  // namespace quorvant::platform
