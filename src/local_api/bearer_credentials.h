#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::local_api {

// The token of the request's credentials when they are one "Authorization"
// line of the Bearer scheme ("Bearer" in any case, one or more spaces, the
// token up to the line's end, exactly as sent); nullopt for no line, two
// lines, another scheme or an empty token.
std::optional<std::string_view> bearer_token(const std::vector<std::string>& authorization);

}  // namespace quorvant::local_api
