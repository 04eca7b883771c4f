/*
 * Converts a parsed yaml-cpp node to Json by walking it recursively. One Converter serves one call
 * and carries its value count and remaining byte budget through the whole walk, so a target
 * reached through several aliases is paid for at each visit. Scalars tagged as plain go through
 * resolve_plain_scalar, where the first reading that fits wins and text is the fallback. The
 * number parsers report a misfit as nullopt; a broken limit throws, and the caller gets no partial
 * tree.
 */
#include "platform/yaml_to_json.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace quorvant::platform {

namespace {

constexpr int kMaxDepth = kMaxJsonDepth;
// Maps, lists and nulls count as values too; map keys do not, though their text counts as bytes.
constexpr std::size_t kMaxValues = 100'000;

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto word : words) {
    if (text == word) return true;
  }
  return false;
}

// Empty text is refused, so a lone "-" or a bare "0x" is no integer. For base 8 the upper bound is
// '0' + 8, which leaves '0' to '7'.
bool all_digits(std::string_view text, int base) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                  : c >= '0' && c < static_cast<char>('0' + base);
    if (!digit) return false;
  }
  return true;
}

// [-+]?[0-9]+, 0x[0-9a-fA-F]+ or 0o[0-7]+; nullopt when `text` is no integer.
std::optional<Json> parse_integer(std::string_view text) {
  int base = 10;
  bool negative = false;
  std::string_view digits = text;
  // A prefix counts only at the very start: "-0x1F" takes the sign branch below, fails on the 'x'
  // and ends up as text.
  if (text.starts_with("0x") || text.starts_with("0o")) {
    base = text[1] == 'x' ? 16 : 8;
    digits.remove_prefix(2);
  } else if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    digits.remove_prefix(1);
  }
  if (!all_digits(digits, base)) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    // Beyond 64 bits: a decimal keeps its size as a double, the rest stays text.
    double value = 0;
    if (base != 10 ||
        std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
      return std::nullopt;
    }
    return Json(negative ? -value : value);
  }
  if (!negative) {
    // Signed is preferred wherever the value fits; 9223372036854775808, one past the signed
    // maximum, is the first to be stored unsigned.
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Json(static_cast<std::int64_t>(magnitude));
    }
    return Json(magnitude);
  }
  // The negative range reaches one further than the positive, hence the + 1. The subtraction wraps
  // modulo 2^64 and the cast turns it back: magnitude 5 gives 2^64 - 5, which is -5. It also
  // yields -2^63, whose magnitude has no positive signed form.
  if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    return Json(static_cast<std::int64_t>(0 - magnitude));
  }
  return Json(-static_cast<double>(magnitude));
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_float_text(std::string_view text) {
  std::size_t i = 0;
  // Moves the shared cursor `i` over a run of digits and returns the run's length, so 0 means
  // there was none.
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t whole = digits();
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  // One side of the point may be empty but not both: "5." and ".5" pass, "." does not.
  if (whole == 0 && fraction == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (digits() == 0) return false;
  }
  // Leftover characters refuse the text: "1.2.3" stops at its second point.
  return i == text.size();
}

// The sign is cut off and put back by hand because std::from_chars accepts no leading '+'.
std::optional<Json> parse_float(std::string_view text) {
  std::string_view body = text;
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  if (is_one_of(body, {".inf", ".Inf", ".INF"})) {
    return Json(negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity());
  }
  // Equal sizes mean no sign was cut off, so "-.nan" stays text while "-.inf" is a number.
  if (body.size() == text.size() && is_one_of(text, {".nan", ".NaN", ".NAN"})) {
    return Json(std::numeric_limits<double>::quiet_NaN());
  }
  // The form is checked first because std::from_chars would be content with a numeric prefix
  // ("1.5abc") and also reads words such as "inf".
  if (!is_float_text(text)) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
  if (result.ec != std::errc()) return std::nullopt;  // beyond a double: kept as text
  return Json(negative ? -value : value);
}

// Holds the budgets of a single conversion. They only run down, so a second tree converted with
// the same object would start with what the first one left.
class Converter {
 public:
  explicit Converter(std::size_t max_bytes) : bytes_left_(max_bytes) {}

  Json convert(const YAML::Node& node, int depth) {
    // Both limits are tested before the node's children are visited, which also bounds the
    // recursion. The root has depth 0.
    if (depth > kMaxDepth) throw std::runtime_error("session info nests too deeply");
    if (++values_ > kMaxValues) throw std::runtime_error("session info holds too many values");
    switch (node.Type()) {
      case YAML::NodeType::Map:
        return convert_map(node, depth);
      case YAML::NodeType::Sequence:
        return convert_list(node, depth);
      case YAML::NodeType::Scalar:
        take_bytes(node.Scalar());
        // yaml-cpp tags an untagged plain scalar "?" and a quoted one "!", so 42 becomes an
        // integer and "42" in quotes a string.
        return node.Tag() == "?" ? resolve_plain_scalar(node.Scalar()) : Json(node.Scalar());
      case YAML::NodeType::Null:
      case YAML::NodeType::Undefined:
        return nullptr;
    }
    return nullptr;
  }

 private:
  // A key met again replaces the value in its first place, as an assignment
  // to the map would; the places are kept aside, since the ordered map
  // finds a key by a walk of all of them (a section of many keys would cost
  // the square of their number).
  Json convert_map(const YAML::Node& node, int depth) {
    Json map = Json::object();
    // Appending to the underlying storage skips the map's own search for the key, so `places`
    // alone keeps the keys unique.
    auto& members = map.get_ref<Json::object_t&>();
    std::unordered_map<std::string, std::size_t> places;
    for (const auto& member : node) {
      if (member.first.IsMap() || member.first.IsSequence()) {
        throw std::runtime_error("session info has a key that is not text");
      }
      if (!member.first.IsNull()) take_bytes(member.first.Scalar());
      // A null key becomes the text "null" and so shares its member with a key spelled "null" in
      // quotes.
      std::string key = member.first.IsNull() ? "null" : member.first.Scalar();
      Json value = convert(member.second, depth + 1);
      // `places` gets its own copy of the key, as the original is moved into `members` below. For
      // keys a, b, a with values 1, 2, 3 it holds a at 0 and b at 1; the third key finds place 0,
      // giving a: 3, b: 2. The replaced value has still used up its share of the budgets.
      const auto [place, added] = places.try_emplace(key, members.size());
      if (added) {
        members.emplace_back(std::move(key), std::move(value));
      } else {
        (members.begin() + static_cast<std::ptrdiff_t>(place->second))->second = std::move(value);
      }
    }
    return map;
  }

  Json convert_list(const YAML::Node& node, int depth) {
    Json list = Json::array();
    for (const auto& element : node) list.push_back(convert(element, depth + 1));
    return list;
  }

  // Counted before the text is copied: an alias copies its whole target each
  // time it is used, so a short text could otherwise cost gigabytes.
  void take_bytes(const std::string& text) {
    // Compared before subtracting, since the unsigned budget would wrap round to a huge one. Text
    // that uses it up exactly is accepted.
    if (text.size() > bytes_left_) throw std::runtime_error("session info expands too far");
    bytes_left_ -= text.size();
  }

  std::size_t values_ = 0;
  std::size_t bytes_left_;
};

}  // namespace

// Integers are tried before floats because "12" also has the form of a float; "1e3" fails as an
// integer and becomes 1000.0.
Json resolve_plain_scalar(std::string_view text) {
  if (is_one_of(text, {"", "~", "null", "Null", "NULL"})) return nullptr;
  if (is_one_of(text, {"true", "True", "TRUE"})) return true;
  if (is_one_of(text, {"false", "False", "FALSE"})) return false;
  if (auto integer = parse_integer(text)) return *integer;
  if (auto number = parse_float(text)) return *number;
  return Json(std::string(text));
}

Json yaml_to_json(const YAML::Node& node, std::size_t max_bytes) {
  return Converter(max_bytes).convert(node, 0);
}

std::size_t yaml_expansion_bound(std::size_t text_size) {
  constexpr std::size_t kMostBytes = std::size_t{16} << 20;
  // Clamping before multiplying keeps the product from overflowing. The clamp is 16 MiB / 16 = 1
  // MiB: 1,000 bytes may expand to 16,000, while 2 MiB of text gets 16 MiB, only eight times its
  // size.
  return std::min(text_size, kMostBytes / kMaxYamlExpansion) * kMaxYamlExpansion;
}

}  // namespace quorvant::platform
