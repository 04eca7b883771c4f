#pragma once

#include <stdexcept>

namespace quorvant::platform {

// The telemetry memory cannot be read: a header or table that points outside
// the block, a buffer that kept changing while it was copied, and the like.
class TelemetryMemoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorvant::platform
