#pragma once

#include <string_view>

// Whether `value` can be sent as an HTTP header value and arrive unchanged:
// no control character (line breaks and tabs included, and DEL) and no white
// space at its start. Bytes above 0x7F (UTF-8 text) are allowed and go out as
// they are.
bool is_valid_header_value(std::string_view value);
