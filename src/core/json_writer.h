#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace quorvant::core {

// The daemon's one JSON writer. It writes what Python's json.dumps writes with
// its defaults, so peers see the same bytes:
//   - separators ", " and ": ";
//   - every character outside ASCII as a \uXXXX escape (surrogate pairs above
//     U+FFFF), so the output is plain ASCII; bytes that are not valid UTF-8
//     become \ufffd;
//   - integers in plain digits, floating-point numbers in their shortest
//     round-trip form with at least ".0" (0 vs 0.0), exponents as in "1e-05";
//   - NaN and infinities as 0.0 at any depth, so no cleaned copy is needed;
//   - a binary value as its bytes: the digits of an integer kept as sent
//     (see json_digit_parse.h).

// The deepest nesting the writer (and the cleaner) walk. Trees from outside
// are at most kMaxJsonDepth deep when parsed, and the daemon wraps them in a
// few levels of its own; anything deeper is a fault, refused long before the
// stack could run out (even a 1 MB thread stack).
inline constexpr int kMaxJsonWriteDepth = 2 * kMaxJsonDepth;

// Throws std::runtime_error when a container `depth` levels below the top
// (0 for the top) would pass kMaxJsonWriteDepth.
void check_json_write_depth(int depth);

// Appends `value` as JSON text to `out`. Throws std::runtime_error, with part
// of the text appended, for a value nested deeper than kMaxJsonWriteDepth.
void append_json(std::string& out, const Json& value);

// Appends a JSON string literal (quotes included) for the UTF-8 text `text`.
void append_json_string(std::string& out, std::string_view text);

// Appends a floating-point number; NaN and infinities are written as 0.0.
void append_json_float(std::string& out, double value);

// Returns `value` as JSON text; throws as append_json does.
std::string to_json_text(const Json& value);

}  // namespace quorvant::core
