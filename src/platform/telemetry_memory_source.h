#pragma once

#include <cstddef>
#include <span>

namespace quorvant::platform {

// Where a TelemetryMemoryReader takes the bytes of the simulator's telemetry
// memory from. The reader never touches the memory itself: it copies what it
// needs into its own buffers, so a source can refuse a read (a file that
// shrank) instead of faulting on it.
class TelemetryMemorySource {
 public:
  virtual ~TelemetryMemorySource() = default;

  // The size of the block when the source was opened; the reader checks
  // every offset and length against it before it asks for the bytes.
  virtual std::size_t size() const = 0;

  // Copies the bytes at [offset, offset + to.size()) into `to`; the copies of
  // one thread happen in the order they are asked for. False when the block
  // does not hold them all now.
  virtual bool copy(std::size_t offset, std::span<std::byte> to) const = 0;
};

// A block mapped into this process that keeps its size while mapped (the
// simulator's named mapping, an image in memory). `memory` must stay mapped,
// and 8-byte aligned, while the source lives.
class MappedTelemetryMemory final : public TelemetryMemorySource {
 public:
  // Throws TelemetryMemoryError when `memory` is not 8-byte aligned.
  explicit MappedTelemetryMemory(std::span<const std::byte> memory);

  std::size_t size() const override { return memory_.size(); }
  bool copy(std::size_t offset, std::span<std::byte> to) const override;

 private:
  std::span<const std::byte> memory_;
};

}  // namespace quorvant::platform
