#pragma once

#include <string>

namespace quorvant::backend_emulator {

// `seconds` since the epoch as ISO 8601 in UTC with milliseconds and a "Z",
// the way the backend writes its times, e.g. "2025-03-01T18:04:05.250Z".
std::string iso_time(double seconds);

}  // namespace quorvant::backend_emulator
