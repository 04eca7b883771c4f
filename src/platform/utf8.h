#pragma once

#include <cstddef>
#include <string_view>

namespace quorvant::platform {

// Decodes the UTF-8 sequence that starts at text[i] into `cp`. Returns its
// length in bytes, or 0 when the bytes there are not valid UTF-8 (overlong
// forms, surrogates and code points above U+10FFFF included).
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp);

// True when the whole of `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace quorvant::platform
