#pragma once

#include <string_view>

namespace quorvant::backend {

// Whether `value` can be sent as an HTTP header value and arrive unchanged:
// no control character (CR, LF, NUL, the others below 0x20, DEL) except a
// TAB inside it, and no white space (space or TAB) at either end, which
// HTTP parsers strip. Bytes above 0x7F (UTF-8 text) are allowed and go out
// as they are.
bool is_valid_header_value(std::string_view value);

}  // namespace quorvant::backend
