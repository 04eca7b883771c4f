/*
 * Translates text between Windows-1252 and UTF-8 one character at a time. Both directions share
 * one table for bytes 0x80 to 0x9F; the other bytes equal their code points. Decoding accepts
 * every byte, while encoding puts '?' where no byte fits.
 */
#include "platform/windows_1252.h"

#include <array>
#include <cstdint>

#include "platform/utf8.h"

namespace quorvant::platform {

namespace {

// The characters of bytes 0x80 to 0x9F; the rest of the page is Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t code_point_of(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

// Three bytes are enough, as no code point from the table exceeds 0xFFFF. Byte 0x80 becomes 0x20AC
// and is written as E2 82 AC; byte 0xE9 takes the two-byte branch and gives C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char byte_of(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // Code points 0x80 to 0x9F are looked up too: 0x81 is in the table and maps to itself, but 0x80
  // is not and becomes '?'.
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string windows_1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // Plain char may be signed, which would make high bytes negative and pass them off as ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      append_utf8(out, code_point_of(byte));
    }
  }
  return out;
}

std::string utf8_to_windows_1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t length = decode_utf8(text, i, cp);
    if (length == 0) {
      out += '?';
      // Skips a single byte, so decoding resumes at the next one and the loop always advances.
      ++i;
    } else {
      out += byte_of(cp);
      i += length;
    }
  }
  return out;
}

}  // namespace quorvant::platform
