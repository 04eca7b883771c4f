/*
 * Turns a stream target's query into a selection and a rate, or into the reason it is malformed.
 * The text is split at "&" and "=" first, then each name and value is decoded, and only then is
 * the value read as selectors or a number. The first fault ends the parse, so no partly read query
 * reaches the caller. Member names are not checked against the document here, only their shape.
 */
#include "local_api/stream/stream_query.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

namespace quorvant::local_api {

namespace {

constexpr std::string_view kTelemetryPrefix = "telemetry.";
constexpr std::string_view kRawPrefix = "raw_telemetry.";
// A name quoted in a reason is cut here, so the reason fits a close frame.
constexpr std::size_t kQuotedName = 32;

std::string quoted(std::string_view name) {
  std::string text = "\"";
  // Control characters, quotes and bytes outside ASCII become "?", one byte for one byte, so a
  // quoted name takes at most 32 + 3 + 2 = 37 bytes. The longest reason, the selector one, then
  // comes to 116 of the 123 a close frame holds.
  for (char c : name.substr(0, kQuotedName)) text += (c >= 0x20 && c < 0x7f && c != '"') ? c : '?';
  if (name.size() > kQuotedName) text += "...";
  return text + '"';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a query's name or value; nullopt for a broken "%" escape.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      // Both digits must lie inside the text: "%4" is broken, while "%41" gives 4 * 16 + 1 = 65,
      // "A". Decoded characters are not looked at again, so "%2B" yields a real plus.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

void add_once(std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

// Adds one selector of "fields" to `selection`; the reason it is malformed.
std::optional<std::string> add_selector(StatusSelection& selection, std::string_view selector) {
  if (selector.empty()) return "an empty selector in \"fields\"";
  const std::size_t dot = selector.find('.');
  if (dot == std::string_view::npos) {
    add_once(selection.members, selector);
    return std::nullopt;
  }
  for (const auto& [prefix, names] :
       {std::pair{kTelemetryPrefix, &selection.telemetry}, std::pair{kRawPrefix, &selection.raw}}) {
    if (!selector.starts_with(prefix)) continue;
    const std::string_view name = selector.substr(prefix.size());
    // Leaves the loop for the malformed answer below, as for "telemetry." or "telemetry.a.b".
    if (name.empty() || name.find('.') != std::string_view::npos) break;
    add_once(*names, name);
    return std::nullopt;
  }
  return "the selector " + quoted(selector) +
         " is neither a member nor one level into telemetry or raw_telemetry";
}

std::optional<std::string> read_fields(StatusSelection& selection, std::string_view value) {
  selection.whole = false;
  std::size_t count = 0;
  for (std::size_t begin = 0;; ++count) {
    // Tested before the next selector is read, so 64 pass and a 65th is refused. Repeated
    // selectors count too, although they are stored once.
    if (count == kMaxSelectors) return "more than 64 selectors in \"fields\"";
    const std::size_t comma = std::min(value.find(',', begin), value.size());
    // An empty piece is malformed, so "fields=", "a,,b" and a trailing comma are refused.
    if (auto reason = add_selector(selection, value.substr(begin, comma - begin))) return reason;
    if (comma == value.size()) break;
    begin = comma + 1;
  }
  // A whole snapshot member makes its named entries redundant.
  const auto has = [&](std::string_view name) {
    return std::find(selection.members.begin(), selection.members.end(), name) !=
           selection.members.end();
  };
  // Done after the loop so that the order of selectors does not matter: "telemetry.x,telemetry"
  // and its reverse both leave just the whole member.
  if (has("telemetry")) selection.telemetry.clear();
  if (has("raw_telemetry")) selection.raw.clear();
  return std::nullopt;
}

std::optional<std::string> read_hz(int& hz, std::string_view value) {
  int read = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), read);
  // The number must fill the whole value: "20x" stops early and is refused, as is one too large
  // for an int. The caller's rate is left alone until the value has passed.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || read < 1 ||
      read > 20) {
    return "\"hz\" must be an integer from 1 to 20";
  }
  hz = read;
  return std::nullopt;
}

}  // namespace

bool is_stream_target(std::string_view target) {
  // The character after the path is checked so that a longer path such as "/streams" does not
  // match.
  return target.starts_with(kStreamPath) &&
         (target.size() == kStreamPath.size() || target[kStreamPath.size()] == '?');
}

std::variant<StreamQuery, std::string> parse_stream_query(std::string_view target) {
  StreamQuery query;
  // Covers "/stream" and "/stream?", which keep the defaults. The path itself is not checked, so
  // the target must have passed is_stream_target.
  if (target.size() <= kStreamPath.size() + 1) return query;
  const std::string_view text = target.substr(kStreamPath.size() + 1);
  if (text.size() > kMaxQueryBytes) return std::string("the query is longer than 2048 bytes");
  bool seen_fields = false;
  bool seen_hz = false;
  for (std::size_t begin = 0; begin <= text.size();) {
    // With no "&" left, amp is the text's size and begin moves one past it, which ends the loop.
    const std::size_t amp = std::min(text.find('&', begin), text.size());
    const std::string_view pair = text.substr(begin, amp - begin);
    begin = amp + 1;
    if (pair.empty()) continue;  // "a&&b", a trailing "&"
    const std::size_t equals = std::min(pair.find('='), pair.size());
    // Splitting comes before decoding, so an escaped "&" or "=" is part of the value. Commas are
    // split afterwards, so "a%2Cb" in "fields" is two selectors.
    const auto name = percent_decoded(pair.substr(0, equals));
    // A name without "=" gets an empty value, which both parameters refuse.
    const auto value = percent_decoded(pair.substr(std::min(equals + 1, pair.size())));
    if (!name || !value) return std::string("a broken percent escape in the query");
    std::optional<std::string> reason;
    if (*name == "fields") {
      if (std::exchange(seen_fields, true)) return std::string("\"fields\" is given twice");
      reason = read_fields(query.selection, *value);
    } else if (*name == "hz") {
      if (std::exchange(seen_hz, true)) return std::string("\"hz\" is given twice");
      reason = read_hz(query.hz, *value);
    } else {
      reason = "the unknown parameter " + quoted(*name);
    }
    if (reason) return *reason;
  }
  return query;
}

}  // namespace quorvant::local_api
