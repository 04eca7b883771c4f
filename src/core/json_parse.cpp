#include "core/json_parse.h"

#include <fmt/format.h>

#include <string>

namespace quorvant::core {

namespace {

// nlohmann's message without its "[json.exception...] " tag.
std::string without_tag(std::string_view text) {
  if (const auto tag_end = text.find("] "); text.starts_with('[') && tag_end != text.npos) {
    text.remove_prefix(tag_end + 2);
  }
  return std::string(text);
}

}  // namespace

// The library's lexer takes a NUL byte for the end of its input and skips a
// leading byte order mark, so text that is JSON only up to a NUL, or after a
// BOM, would pass. Neither byte can be part of JSON text (a NUL in a string
// must be escaped), so both are refused before the parse.
void refuse_overlooked_bytes(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    throw JsonParseError("parse error at byte 1: a byte order mark does not begin JSON text");
  }
  if (const auto nul = text.find('\0'); nul != text.npos) {
    throw JsonParseError(fmt::format("parse error at byte {}: a NUL byte is not JSON", nul + 1));
  }
}

int json_nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        if (deepest > limit) return limit + 1;
        break;
      case ']':
      case '}':
        // Unbalanced text is not JSON; the parse says so.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

Json parse_outside_json(std::string_view text) {
  refuse_overlooked_bytes(text);
  if (json_nesting_depth(text) > kMaxJsonDepth) {
    throw JsonParseError(fmt::format("nested deeper than {} levels", kMaxJsonDepth));
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    // A syntax error, or a number beyond a double ("1e999").
    throw JsonParseError(without_tag(error.what()));
  }
}

}  // namespace quorvant::core
