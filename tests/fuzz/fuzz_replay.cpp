// A recording someone sent us, as raw bytes: see replay_target.h.

#include "replay_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvant::fuzzing::run_replay(
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
  return 0;
}
