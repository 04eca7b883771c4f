// Windows-1252 text from the simulator into UTF-8 and back, and arbitrary
// bytes taken as UTF-8 into Windows-1252.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/windows_1252.h"

using namespace quorvant;
using namespace quorvant::platform;

namespace {

// Every byte decodes to one character and every character encodes to one
// byte, so a round trip keeps the length.
void check_round_trip_length(std::string_view text) {
  const std::string back = utf8_to_windows_1252(windows_1252_to_utf8(text));
  if (back.size() != text.size()) {
    std::fprintf(stderr, "round trip of %zu bytes gave %zu\n", text.size(), back.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip_length(text);
  utf8_to_windows_1252(text);
  return 0;
}
