/*
 * Takes the shortest round-trip digits and the decimal exponent from std::to_chars, then lays the
 * digits out by the size of the exponent: scientific, a fraction below one, a whole number or a
 * mixed number.
 */
#include "plain_float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quorvant::testing {

void append_plain_float_text(std::string& out, double value) {
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const std::string_view text(sci, res.ptr - sci);
  const auto e_pos = text.find('e');
  int exponent = 0;
  // from_chars rejects a leading plus, so "e+03" is read from its first digit, while "e-05" keeps
  // its minus.
  std::from_chars(text.data() + e_pos + (text[e_pos + 1] == '+' ? 2 : 1), res.ptr, exponent);
  char digits[24];
  std::size_t count = 0;
  for (char c : text.substr(0, e_pos)) {
    if (c >= '0' && c <= '9') digits[count++] = c;
  }
  const std::string_view d(digits, count);
  if (std::signbit(value)) out += '-';
  if (exponent < -4 || exponent >= 16) {
    out += d[0];
    if (count > 1) {
      out += '.';
      out.append(d.substr(1));
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out += '0';
    char buf[8];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, magnitude).ptr);
  } else if (exponent < 0) {
    out += "0.";
    // 1.2e-04 needs three zeros after the point: 0.00012.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(d);
  } else if (const auto int_len = static_cast<std::size_t>(exponent) + 1; count <= int_len) {
    // 1e+02 has one digit for three integer places, so two zeros follow: 100.0.
    out.append(d);
    out.append(int_len - count, '0');
    out += ".0";
  } else {
    out.append(d.substr(0, int_len));
    out += '.';
    out.append(d.substr(int_len));
  }
}

}  // namespace quorvant::testing
