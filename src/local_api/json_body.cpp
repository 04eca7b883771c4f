#include "local_api/json_body.h"

#include <stdexcept>
#include <string>

#include "daemon/json_truth.h"
#include "platform/utf8.h"

namespace {

// nlohmann's message without its "[json.exception...] " tag.
std::string parse_error_text(const Json::parse_error& error) {
  std::string_view text = error.what();
  if (const auto tag_end = text.find("] "); text.starts_with('[') && tag_end != text.npos) {
    text.remove_prefix(tag_end + 2);
  }
  return std::string(text);
}

}  // namespace

Json parse_json_object(std::string_view body) {
  if (!is_valid_utf8(body)) throw std::runtime_error("request body is not UTF-8 text");
  Json value;
  try {
    value = Json::parse(body);
  } catch (const Json::parse_error& error) {
    throw std::runtime_error("request body is not JSON: " + parse_error_text(error));
  }
  if (!value.is_object()) throw std::runtime_error("request body is not a JSON object");
  return value;
}

bool request_truthy(const Json& value) {
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return json_truthy(value);
}
