#pragma once

#include <stdexcept>
#include <string_view>

#include "base/json.h"

namespace quorvant::core {

// The one parse of JSON text that comes from outside the process.

// Thrown when the text is not JSON or nests deeper than kMaxJsonDepth. what()
// is one line without the JSON library's tag.
class JsonParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The nesting depth of the arrays and objects in `text` (0 for a scalar),
// counting brackets outside strings; stops counting once past `limit` and
// returns limit + 1. Never recursive, so any text can be measured.
int json_nesting_depth(std::string_view text, int limit = kMaxJsonDepth);

// Throws JsonParseError when `text` holds a byte that the JSON library
// would overlook although it cannot be part of JSON text: a NUL byte
// anywhere, where its lexer takes the input to end, and a leading byte order
// mark, which it skips. Every parse of outside JSON calls it first.
void refuse_overlooked_bytes(std::string_view text);

// Parses all of `text` as JSON. Throws JsonParseError when it does not parse
// (a NUL byte anywhere and a leading byte order mark included) or nests deeper
// than kMaxJsonDepth; the depth is checked before any tree is built.
Json parse_outside_json(std::string_view text);

}  // namespace quorvant::core
