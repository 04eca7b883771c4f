#include "daemon/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes exactly four hex digits, so the unit must not exceed 0xFFFF; larger code points are split
// first.
void append_u_escape(std::string& out, unsigned unit) {
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    append_u_escape(out, cp);
    return;
  }
  // Splits into a surrogate pair. U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten
  // bits DE00.
  cp -= 0x10000;
  append_u_escape(out, 0xD800 + (cp >> 10));
  append_u_escape(out, 0xDC00 + (cp & 0x3FF));
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the
// bytes there are not a valid sequence.
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len = 0;
  std::uint32_t min = 0;
  // C0 and C1 are left out because they could only start overlong forms; 80 to BF are continuation
  // bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and this keeps the loop within bounds.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms such as E0 80 80, encoded surrogates and values past the Unicode range.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void append_integer(std::string& out, auto value) {
  // The longest 64-bit integer takes 20 characters, sign included, so the conversion fits.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20) {
            append_u_escape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t len = decode_utf8(text, i, cp);
    if (len == 0) {
      append_u_escape(out, 0xFFFD);
      // Skips one byte only, so valid text after a broken sequence survives: E2 82 41 gives two
      // replacements and then "A".
      ++i;
    } else {
      append_code_point(out, cp);
      i += len;
    }
  }
  out += '"';
}

void append_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "0.0";
    return;
  }
  // Shortest round-trip digits, laid out the way Python's repr() does:
  // positional for decimal exponents -4..15, scientific otherwise.
  char sci[40];
  // Splits the number into digits and exponent: 1234.5 comes out as 1.2345e+03, giving "12345" and
  // 3.
  auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  std::string_view text(sci, res.ptr - sci);
  const auto e_pos = text.find('e');
  const int exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());
  std::string digits;
  bool negative = false;
  for (char c : text.substr(0, e_pos)) {
    // The sign is taken from the text, so negative zero keeps it and is written as -0.0.
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') digits += c;
  }
  if (negative) out += '-';
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    // Pads the exponent to two digits: 1.5e-07, 1e+16.
    if (magnitude < 10) out += '0';
    append_integer(out, magnitude);
    return;
  }
  if (exponent < 0) {
    out += "0.";
    // 0.00012 has exponent -4 and digits "12", so three zeros go between the point and the digits.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  const auto int_len = static_cast<std::size_t>(exponent) + 1;
  // Fills up missing integer places: 100.0 has the digit "1" and exponent 2, so two zeros and ".0"
  // follow.
  if (digits.size() <= int_len) {
    out += digits;
    out.append(int_len - digits.size(), '0');
    out += ".0";
  } else {
    // The point falls inside the digits: "12345" with four integer places gives 1234.5.
    out.append(digits, 0, int_len);
    out += '.';
    out.append(digits, int_len);
  }
}

void append_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        append_json_string(out, key);
        out += ": ";
        append_json(out, member);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        append_json(out, element);
      }
      out += ']';
      break;
    }
    case Json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      break;
    // Kept apart from signed integers so that values above the int64 range, up to
    // 18446744073709551615, are written correctly.
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      append_json_float(out, value.get<double>());
      break;
    case Json::value_t::null:
    case Json::value_t::discarded:
    // Binary and discarded values have no JSON form, so they are written as null.
    case Json::value_t::binary:
      out += "null";
      break;
  }
}

std::string to_json_text(const Json& value) {
  std::string out;
  append_json(out, value);
  return out;
}
