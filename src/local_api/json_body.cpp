/*
 * Checks a request body in a fixed order, encoding, syntax, then shape, so each failure throws its
 * own message, and judges whether a member counts as set.
 */
#include "local_api/json_body.h"

#include <stdexcept>
#include <string>

#include "core/json_parse.h"
#include "core/json_truth.h"
#include "platform/utf8.h"

namespace quorvant::local_api {

Json parse_json_object(std::string_view body) {
  if (!platform::is_valid_utf8(body)) throw std::runtime_error("request body is not UTF-8 text");
  Json value;
  try {
    value = core::parse_outside_json(body);
  } catch (const core::JsonParseError& error) {
    throw std::runtime_error(std::string("request body is not JSON: ") + error.what());
  }
  if (!value.is_object()) throw std::runtime_error("request body is not a JSON object");
  return value;
}

bool request_truthy(const Json& value) {
  // Only emptiness counts for text: "0" and "false" are both true.
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return core::json_truthy(value);
}

}  // namespace quorvant::local_api
