#pragma once

#include <string>

namespace quorvant::testing {

// Appends Python's repr() of a finite double, built the plain way from
// std::to_chars' shortest scientific form. It was the daemon's own number
// writer; it stays as the reference that the fast one is checked and
// measured against.
void append_plain_float_text(std::string& out, double value);

}  // namespace quorvant::testing
