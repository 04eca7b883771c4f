// The text of an env file (the rig id's sources).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/env_file.h"

using namespace quorvant;
using namespace quorvant::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  parse_env_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
