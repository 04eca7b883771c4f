/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call measures the result, the second
 * fills a string of exactly that size. Lengths are passed explicitly, so the views need no
 * terminator and none is counted in the result.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace quorvant::platform {

namespace {

// The conversion calls take int lengths; a larger size would be cut by the cast.
int checked_length(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX))
    throw std::runtime_error("text too long for Windows");
  return static_cast<int>(size);
}

}  // namespace

std::wstring utf8_to_wide(std::string_view text) {
  // The API rejects a length of zero, which would otherwise be reported as invalid text.
  if (text.empty()) return {};
  const int length = checked_length(text.size());
  const int wide_length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide_length <= 0) throw std::runtime_error("text is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wide_length);
  return wide;
}

std::string wide_to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = checked_length(text.size());
  const int utf8_length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                              nullptr, 0, nullptr, nullptr);
  if (utf8_length <= 0) throw std::runtime_error("text is not valid UTF-16");
  std::string utf8(static_cast<std::size_t>(utf8_length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), utf8_length,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace quorvant::platform
