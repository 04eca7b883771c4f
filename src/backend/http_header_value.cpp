/*
 * Tests a header value at both ends for blanks and then byte by byte for control characters; an
 * empty value passes.
 */
#include "backend/http_header_value.h"

#include <algorithm>

namespace quorvant::backend {

bool is_valid_header_value(std::string_view value) {
  const auto is_white = [](char c) { return c == ' ' || c == '\t'; };
  const auto is_forbidden_control = [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  };
  if (!value.empty() && (is_white(value.front()) || is_white(value.back()))) return false;
  return std::none_of(value.begin(), value.end(), is_forbidden_control);
}

}  // namespace quorvant::backend
