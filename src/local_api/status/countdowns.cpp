#include "local_api/status/countdowns.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "core/session_limits.h"

namespace quorvant::local_api {

namespace {

// The integer 0 once a countdown has run out, else the seconds left.
Json seconds_left(double left) {
  return left > 0 ? Json(left) : Json(0);
}

// A stored minutes value that is a JSON integer, or the default (an integer
// too); nullopt for a floating-point value or one too large for 64 bits.
std::optional<std::int64_t> whole_minutes(const Json& limits) {
  constexpr auto kDefault = static_cast<std::int64_t>(core::kDefaultSessionMinutes);
  if (!limits.is_object()) return kDefault;
  const auto it = limits.find("session_max_minutes");
  if (it == limits.end() || it->is_null()) return kDefault;
  if (!it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() &&
      it->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return it->get<std::int64_t>();
}

// The session's whole driving time, M * 60: an integer when M is one. A
// negative limit shows as 0, as no countdown is ever negative.
Json driving_time(const Json& limits) {
  const double minutes = core::session_max_minutes(limits);  // throws for a non-number
  std::int64_t seconds = 0;
  if (auto whole = whole_minutes(limits); whole && !__builtin_mul_overflow(*whole, 60, &seconds)) {
    return seconds < 0 ? Json(0) : Json(seconds);
  }
  const double fractional = minutes * 60;
  return fractional < 0 ? Json(0) : Json(fractional);
}

}  // namespace

Countdowns compute_countdowns(const core::DaemonFields& f, double now) {
  if (!f.session_active) return {Json(0), Json(0)};
  if (f.session_timer_started) {
    const double total = core::session_max_minutes(f.session_limits) * 60;
    return {seconds_left(total - (now - f.session_start_time)), Json(0)};
  }
  Json start_timeout = f.session_enter_time > 0
                           ? seconds_left(core::kStartTimeoutSeconds - (now - f.session_enter_time))
                           : Json(static_cast<std::int64_t>(core::kStartTimeoutSeconds));
  return {driving_time(f.session_limits), std::move(start_timeout)};
}

}  // namespace quorvant::local_api
