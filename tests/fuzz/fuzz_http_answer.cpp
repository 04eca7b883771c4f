// A backend answer as it comes off the connection: status line, header
// fields and body (sized, chunked or up to the close), read with the
// client's own parser and limits.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/http_exchange.h"
#include "backend/http_message.h"

using namespace quorvant;
using namespace quorvant::backend;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    read_http_answer(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const HttpError&) {
    // Cut off or not HTTP: the exchange fails with its reason.
  }
  return 0;
}
