#pragma once

#include <string_view>

#include "base/json.h"

namespace quorvant::local_api {

// The request body as a JSON object. Throws std::runtime_error saying why
// when the bytes are not UTF-8, not JSON (an empty body included, and a
// document nested deeper than kMaxJsonDepth) or not an object.
Json parse_json_object(std::string_view body);

// The truth value of a request member, as the overlay means it: null, false,
// 0, "", [] and {} are false. json_truthy takes every string for true (the
// JSON library counts a string as one element), so strings are judged here.
bool request_truthy(const Json& value);

}  // namespace quorvant::local_api
