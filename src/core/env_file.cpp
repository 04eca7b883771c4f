/*
 * Turns the text of an env file into key and value pairs. parse_env_text cuts the text into lines,
 * parse_line splits each at its first '=' and passes the value to the reader for its quoting
 * style, and a nullopt on the way drops that line alone. Since lines are cut first, a quoted value
 * cannot span two of them. Repeated keys stay separate pairs in file order, and the caller decides
 * which one counts.
 */
#include "core/env_file.h"

#include <cstdint>
#include <optional>

namespace quorvant::core {

namespace {

constexpr std::string_view kSpace = " \t";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool is_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

bool rest_is_comment(std::string_view rest) {
  rest = trim(rest);
  return rest.empty() || rest.front() == '#';
}

std::optional<std::string> double_quoted(std::string_view s) {
  std::string value;
  // Starts at 1 because parse_line has already seen the opening quote at 0.
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      if (!rest_is_comment(s.substr(i + 1))) return std::nullopt;
      return value;
    }
    // An escaped quote is consumed here and so does not end the value.
    if (c == '\\' && i + 1 < s.size()) {
      const char next = s[++i];
      switch (next) {
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case '"':
          value += '"';
          break;
        case '\\':
          value += '\\';
          break;
        default:
          // An unknown escape keeps its backslash: C:\dir stays as written, while C:\new gets a
          // line break.
          value += '\\', value += next;
      }
      continue;
    }
    value += c;
  }
  return std::nullopt;  // no closing quote
}

std::optional<std::string> single_quoted(std::string_view s) {
  const auto close = s.find('\'', 1);
  if (close == std::string_view::npos || !rest_is_comment(s.substr(close + 1))) return std::nullopt;
  // For '' the closing quote is at 1, so the value is empty but present.
  return std::string(s.substr(1, close - 1));
}

std::string unquoted(std::string_view s) {
  // An inline comment needs white space before its '#'.
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '#' && (s[i - 1] == ' ' || s[i - 1] == '\t'))
      return std::string(trim(s.substr(0, i)));
  }
  return std::string(s);
}

std::optional<EnvAssignment> parse_line(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  if (line.starts_with("export ") || line.starts_with("export\t")) line = trim(line.substr(7));
  // Later '=' signs belong to the value: A=b=c gives b=c.
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim(line.substr(0, equals));
  if (key.empty()) return std::nullopt;
  for (char c : key) {
    if (!is_key_char(c)) return std::nullopt;
  }
  const std::string_view raw = trim(line.substr(equals + 1));
  std::optional<std::string> value;
  if (raw.starts_with('"')) {
    value = double_quoted(raw);
  } else if (raw.starts_with('\'')) {
    value = single_quoted(raw);
  } else {
    value = unquoted(raw);
  }
  if (!value) return std::nullopt;
  return EnvAssignment{std::string(key), std::move(*value)};
}

}  // namespace

std::vector<EnvAssignment> parse_env_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // UTF-8 byte order mark
  std::vector<EnvAssignment> assignments;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto assignment = parse_line(line)) assignments.push_back(std::move(*assignment));
    // The last line has no newline. Without this break, end + 1 would wrap to 0, nothing would be
    // removed and the loop would never finish.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return assignments;
}

}  // namespace quorvant::core
