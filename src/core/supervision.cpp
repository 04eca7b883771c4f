/*
 * Turns two environment variables into the supervision record and its start line. The restart
 * count alone decides whether a supervisor is there; without it the last exit is not read.
 */
#include "core/supervision.h"

#include <fmt/format.h>

#include <charconv>

#include "platform/environment.h"

namespace quorvant::core {

Supervision read_supervision(platform::Environment& environment) {
  Supervision supervision;
  const auto count = environment.get(kRestartCountVariable);
  if (!count) return supervision;
  supervision.supervised = true;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(count->data(), count->data() + count->size(), value);
  // The whole text must be one non-negative number: "3" gives 3, while "3x" and "-1" leave
  // restarts at 0 with supervised still true.
  if (error == std::errc{} && end == count->data() + count->size() && value >= 0) {
    supervision.restarts = value;
  }
  supervision.last_exit = environment.get(kLastExitVariable).value_or("");
  return supervision;
}

std::optional<std::string> supervision_line(const Supervision& supervision) {
  if (!supervision.supervised) return std::nullopt;
  if (supervision.restarts == 0) return std::string("Started by the supervisor (first start)");
  return fmt::format("Started by the supervisor (restart {}; the last run ended: {})",
                     supervision.restarts, supervision.last_exit);
}

}  // namespace quorvant::core
