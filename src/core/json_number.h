#pragma once

#include <cstddef>
#include <string>

namespace quorvant::core {

// Numbers as Python's repr() writes a float, which is what json.dumps writes:
// the shortest digits that read back as the same double; positional while the
// leading digit's decimal exponent is in -4..15, with at least one digit after
// the point ("1.0", "0.0001", "1234567890123456.0"); scientific otherwise,
// with a signed exponent of at least two digits ("1e-05", "1.5e+16"). The
// sign of -0.0 is kept. NaN and infinities are written as 0.0, since JSON has
// no text for them.

// The room write_json_number needs after `at`; the text itself is shorter.
inline constexpr std::size_t kJsonNumberRoom = 48;

// Writes `value` at `at` and returns the end of its text.
char* write_json_number(char* at, double value);

// Appends `value` to `out`.
void append_json_number(std::string& out, double value);

}  // namespace quorvant::core
