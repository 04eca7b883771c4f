#include "backend/http_header_value.h"

#include <algorithm>

bool is_valid_header_value(std::string_view value) {
  const auto is_control = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  };
  if (!value.empty() && value.front() == ' ') return false;
  return std::none_of(value.begin(), value.end(), is_control);
}
