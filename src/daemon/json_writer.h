#pragma once

#include <string>
#include <string_view>

#include "daemon/json.h"

// The daemon's one JSON writer. It writes what Python's json.dumps writes with
// its defaults, so peers see the same bytes:
//   - separators ", " and ": ";
//   - every character outside ASCII as a \uXXXX escape (surrogate pairs above
//     U+FFFF), so the output is plain ASCII; bytes that are not valid UTF-8
//     become \ufffd;
//   - integers in plain digits, floating-point numbers in their shortest
//     round-trip form with at least ".0" (0 vs 0.0), exponents as in "1e-05";
//   - NaN and infinities as 0.0 at any depth, so no cleaned copy is needed.

// Appends `value` as JSON text to `out`.
void append_json(std::string& out, const Json& value);

// Appends a JSON string literal (quotes included) for the UTF-8 text `text`.
void append_json_string(std::string& out, std::string_view text);

// Appends a floating-point number; NaN and infinities are written as 0.0.
void append_json_float(std::string& out, double value);

// Returns `value` as JSON text.
std::string to_json_text(const Json& value);
