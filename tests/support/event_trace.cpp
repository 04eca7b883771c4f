/*
 * Writes seconds as the shortest decimal text that reads back as the same double.
 */
#include "event_trace.h"

#include <fmt/format.h>

namespace quorvant::testing {

std::string format_seconds(double seconds) {
  return fmt::format("{}", seconds);
}

}  // namespace quorvant::testing
