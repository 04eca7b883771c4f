// Dates and times as the backend writes them.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "session/iso8601_time.h"

using namespace quorvant;
using namespace quorvant::session;

// Only std::runtime_error counts as refusing the text; an exception of another type escapes and
// ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    parse_iso8601_time(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
  }
  return 0;
}
