/*
 * Copies a range of the telemetry file into a buffer, continuing after short reads; when it
 * returns false the buffer may already be partly overwritten.
 */
#include "platform/posix/telemetry_file_source.h"

#include <unistd.h>

#include <cerrno>

namespace quorvant::platform {

bool TelemetryFileSource::copy(std::size_t offset, std::span<std::byte> to) const {
  // Subtracting after the offset check cannot wrap: with size 100 and offset 90, at most 10 bytes
  // pass.
  if (offset > size_ || to.size() > size_ - offset) return false;
  std::size_t filled = 0;
  while (filled < to.size()) {
    const ssize_t got = ::pread(file_.get(), to.data() + filled, to.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the end of a file that shrank
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace quorvant::platform
