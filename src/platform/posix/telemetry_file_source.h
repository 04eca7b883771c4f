#pragma once

#include <cstddef>
#include <span>

#include "platform/posix/file_descriptor.h"
#include "platform/telemetry_memory_source.h"

namespace quorvant::platform {

// The telemetry memory in an open file, read with pread. A mapping would
// fault (SIGBUS) on a page that a truncation took away; pread simply comes
// back short, and the read is refused.
class TelemetryFileSource final : public TelemetryMemorySource {
 public:
  // `size` is the file's size when it was opened.
  TelemetryFileSource(FileDescriptor file, std::size_t size)
      : file_(std::move(file)), size_(size) {}

  std::size_t size() const override { return size_; }
  bool copy(std::size_t offset, std::span<std::byte> to) const override;

 private:
  FileDescriptor file_;
  std::size_t size_;
};

}  // namespace quorvant::platform
