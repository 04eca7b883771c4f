#pragma once

#include <string_view>

#include "base/json.h"

namespace quorvant::core {

// Parses JSON text as parse_outside_json does, except that an integer too
// large for 64 bits keeps the digits it was sent with instead of becoming the
// nearest double: it is held as a binary value (which no parse makes
// otherwise) of those digits, and the writer writes them back as sent. For
// the texts the daemon shows of outside JSON (a command's name); the tree is
// for writing only. Throws JsonParseError as parse_outside_json does.
Json parse_json_keeping_digits(std::string_view text);

}  // namespace quorvant::core
