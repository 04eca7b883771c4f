// The backend URL from the settings, header values before they are sent,
// and query values percent-encoded into a URL.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/http_header_value.h"
#include "backend/http_message.h"
#include "backend/http_url.h"
#include "backend/percent_encoding.h"

using namespace quorvant;
using namespace quorvant::backend;

namespace {

bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool is_upper_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The encoding may hold only unreserved characters and "%XX" escapes, three
// characters for every other byte.
void check_encoding(std::string_view text) {
  const std::string encoded = percent_encode_component(text);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < encoded.size(); ++bytes) {
    if (is_unreserved(encoded[i])) {
      ++i;
    } else if (encoded[i] == '%' && i + 2 < encoded.size() && is_upper_hex(encoded[i + 1]) &&
               is_upper_hex(encoded[i + 2])) {
      i += 3;
    } else {
      std::fprintf(stderr, "bad character at %zu of the encoding\n", i);
      std::abort();
    }
  }
  if (bytes != text.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    parse_http_url(text);
  } catch (const HttpError&) {
  }
  is_valid_header_value(text);
  check_encoding(text);
  return 0;
}
