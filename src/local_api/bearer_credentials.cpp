#include "local_api/bearer_credentials.h"

#include <algorithm>
#include <boost/beast/core/string.hpp>

namespace quorvant::local_api {

std::optional<std::string_view> bearer_token(const std::vector<std::string>& authorization) {
  if (authorization.size() != 1) return std::nullopt;
  std::string_view value = authorization.front();
  constexpr std::string_view kScheme = "Bearer";
  if (value.size() <= kScheme.size() ||
      !boost::beast::iequals(value.substr(0, kScheme.size()), kScheme) ||
      value[kScheme.size()] != ' ') {
    return std::nullopt;
  }
  value.remove_prefix(kScheme.size());
  value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace quorvant::local_api
