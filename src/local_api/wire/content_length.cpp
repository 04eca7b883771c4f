/*
 * Reads Content-Length values and rewrites them as plain digits without changing the size of the
 * head. The rewrite finds the values as offsets, works out every replacement through
 * read_content_length(), and only then touches the head, so one unreadable value leaves all of it
 * as it was.
 */
#include "local_api/wire/content_length.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace quorvant::local_api {

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool names_content_length(std::string_view name) {
  constexpr std::string_view kName = "content-length";
  // Compares the sizes too, so a name with a blank before its colon does not match.
  return std::equal(name.begin(), name.end(), kName.begin(), kName.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// Where a whole Content-Length line's value is, trimmed, in `head`.
struct ValuePlace {
  std::size_t at;
  std::size_t size;
};

// The values of the whole Content-Length lines of `head`: the lines after
// the request line, up to the blank line that ends the head.
std::vector<ValuePlace> content_length_values(std::string_view head) {
  std::vector<ValuePlace> places;
  std::size_t line = head.find("\r\n");
  if (line == head.npos) return places;
  for (line += 2;;) {
    const std::size_t end = head.find("\r\n", line);
    // A last line without its CR LF is left out, as more of its value may still arrive.
    if (end == head.npos || end == line) return places;
    const std::string_view text = head.substr(line, end - line);
    const std::size_t colon = text.find(':');
    if (colon != text.npos && names_content_length(text.substr(0, colon))) {
      const std::string_view value = trimmed(text.substr(colon + 1));
      places.push_back({static_cast<std::size_t>(value.data() - head.data()), value.size()});
    }
    line = end + 2;
  }
}

}  // namespace

std::optional<std::uint64_t> read_content_length(std::string_view value) {
  value = trimmed(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  // A sign alone ends here as well.
  if (value.empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so nothing wraps: after 1844674407370955161, a 5 gives exactly
    // kMost and a 6 is held at kMost, where further digits keep it.
    length = length > (kMost - digit) / 10 ? kMost : length * 10 + digit;
  }
  // "-0" passes and reads as 0.
  if (negative && length != 0) return std::nullopt;
  return length;
}

bool write_content_lengths_plainly(std::string& head) {
  const std::vector<ValuePlace> places = content_length_values(head);
  std::vector<std::string> plain;
  bool rewritten = false;
  for (const auto& place : places) {
    const std::string_view value = std::string_view(head).substr(place.at, place.size);
    const std::optional<std::uint64_t> length = read_content_length(value);
    if (!length) return false;
    std::string digits = std::to_string(*length);
    // A sign or digits past 64 bits leave room for the zeros.
    digits.insert(0, value.size() - std::min(value.size(), digits.size()), '0');
    // "+15" becomes "015" and counts as rewritten; "007" comes back as "007" and does not.
    // HeadParser::put_plainly() repeats while this function returns true, so unchanged values must
    // not count.
    rewritten = rewritten || digits != value;
    plain.push_back(std::move(digits));
  }
  if (!rewritten) return false;
  // Each replacement is as long as its value, so the other offsets stay right.
  for (std::size_t i = places.size(); i-- > 0;)
    head.replace(places[i].at, places[i].size, plain[i]);
  return true;
}

}  // namespace quorvant::local_api
