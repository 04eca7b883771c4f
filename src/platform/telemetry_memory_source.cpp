/*
 * Copies byte ranges out of a mapped telemetry block, refusing a range that does not fit and a
 * block that is not 8-byte aligned.
 */
#include "platform/telemetry_memory_source.h"

#include <cstdint>

#include "platform/shared_memory_access.h"
#include "platform/telemetry_memory_error.h"

namespace quorvant::platform {

MappedTelemetryMemory::MappedTelemetryMemory(std::span<const std::byte> memory) : memory_(memory) {
  if (reinterpret_cast<std::uintptr_t>(memory.data()) % 8 != 0) {
    throw TelemetryMemoryError("telemetry memory is not 8-byte aligned");
  }
}

bool MappedTelemetryMemory::copy(std::size_t offset, std::span<std::byte> to) const {
  // Subtracting after the first test avoids the overflow that offset + to.size() could have.
  if (offset > memory_.size() || to.size() > memory_.size() - offset) return false;
  shared_memory::copy_out(to.data(), memory_.data() + offset, to.size());
  // The writer's counters are validated by re-reading them after a copy.
  shared_memory::read_fence();
  return true;
}

}  // namespace quorvant::platform
