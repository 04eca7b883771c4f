#include "local_api/bearer_credentials.h"

#include <algorithm>
#include <cctype>

namespace quorvant::local_api {

namespace {

bool same_letters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<std::string_view> bearer_token(const std::vector<std::string>& authorization) {
  if (authorization.size() != 1) return std::nullopt;
  std::string_view value = authorization.front();
  constexpr std::string_view kScheme = "Bearer";
  if (value.size() <= kScheme.size() || !same_letters(value.substr(0, kScheme.size()), kScheme) ||
      value[kScheme.size()] != ' ') {
    return std::nullopt;
  }
  value.remove_prefix(kScheme.size());
  value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace quorvant::local_api
