#include "core/json_writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "core/json_number.h"
#include "platform/utf8.h"

namespace quorvant::core {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

// Code points from U+10000 up need two escapes: U+1F600 less 0x10000 is 0xF600, whose upper bits
// give d83d and whose low ten bits give de00.
void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    append_u_escape(out, cp);
    return;
  }
  cp -= 0x10000;
  append_u_escape(out, 0xD800 + (cp >> 10));
  append_u_escape(out, 0xDC00 + (cp & 0x3FF));
}

void append_integer(std::string& out, auto value) {
  // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
  // room and its error code needs no check.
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
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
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
    char32_t cp = 0;
    const std::size_t len = platform::decode_utf8(text, i, cp);
    // A length of 0 marks bytes that do not decode. Skipping just one byte keeps the loop moving
    // and lets decoding resume at the very next byte.
    if (len == 0) {
      append_u_escape(out, 0xFFFD);
      ++i;
    } else {
      append_code_point(out, cp);
      i += len;
    }
  }
  out += '"';
}

void append_json_float(std::string& out, double value) {
  append_json_number(out, value);
}

void check_json_write_depth(int depth) {
  // Depth counts from 0, so exactly kMaxJsonWriteDepth nested containers pass and one more throws.
  // Scalars are not checked, since they never recurse.
  if (depth >= kMaxJsonWriteDepth) {
    throw std::runtime_error(
        fmt::format("JSON value nested deeper than {} levels", kMaxJsonWriteDepth));
  }
}

namespace {

void append_value(std::string& out, const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::object: {
      check_json_write_depth(depth);
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        append_json_string(out, key);
        out += ": ";
        append_value(out, member, depth + 1);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      check_json_write_depth(depth);
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        append_value(out, element, depth + 1);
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
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      append_json_float(out, value.get<double>());
      break;
    case Json::value_t::binary:
      // Only parse_json_keeping_digits makes these: an integer's digits.
      out.append(value.get_binary().begin(), value.get_binary().end());
      break;
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      break;
  }
}

}  // namespace

void append_json(std::string& out, const Json& value) {
  append_value(out, value, 0);
}

std::string to_json_text(const Json& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace quorvant::core
