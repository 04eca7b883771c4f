/*
 * Formats epoch seconds as UTC text, cutting off anything below a millisecond: 1.2509 gives
 * "1970-01-01T00:00:01.250Z".
 */
#include "backend_emulator/iso_time.h"

#include <date/date.h>

#include <chrono>

namespace quorvant::backend_emulator {

std::string iso_time(double seconds) {
  using namespace std::chrono;
  const auto millis = milliseconds(static_cast<long long>(seconds * 1000.0));
  return date::format("%FT%TZ", sys_time<milliseconds>(millis));
}

}  // namespace quorvant::backend_emulator
