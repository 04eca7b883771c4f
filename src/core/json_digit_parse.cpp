#include "core/json_digit_parse.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_parse.h"

namespace quorvant::core {

namespace {

// The library's tree builder, but an integer whose value the library could
// only hold as a double is kept as its digits.
class DigitKeepingBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using json_sax_dom_parser::json_sax_dom_parser;

  bool number_float(double value, const std::string& lexeme) {
    if (lexeme.find_first_of(".eE") != std::string::npos) {
      return json_sax_dom_parser::number_float(value, lexeme);
    }
    Json::binary_t digits(std::vector<std::uint8_t>(lexeme.begin(), lexeme.end()));
    return binary(digits);
  }
};

}  // namespace

Json parse_json_keeping_digits(std::string_view text) {
  refuse_overlooked_bytes(text);
  if (json_nesting_depth(text) > kMaxJsonDepth) {
    throw JsonParseError(fmt::format("nested deeper than {} levels", kMaxJsonDepth));
  }
  Json value;
  DigitKeepingBuilder builder(value, true);
  try {
    Json::sax_parse(text, &builder);
  } catch (const Json::exception& error) {
    throw JsonParseError(error.what());
  }
  return value;
}

}  // namespace quorvant::core
