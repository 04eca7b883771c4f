#include "supervisor/restart_policy.h"

#include <algorithm>

#include "platform/clock.h"

namespace quorvant::supervisor {

RestartPolicy::RestartPolicy(platform::Clock& clock, Backoff backoff)
    : clock_(clock), backoff_(backoff), next_delay_(backoff.first) {}

void RestartPolicy::started() {
  started_ns_ = clock_.monotonic_ns();
}

double RestartPolicy::run_seconds() const {
  return static_cast<double>(clock_.monotonic_ns() - started_ns_) / 1e9;
}

RestartDecision RestartPolicy::ended(ExitKind kind, bool session_ending) {
  if (session_ending || kind != ExitKind::abnormal) return {};
  if (run_seconds() >= backoff_.settled_after) next_delay_ = backoff_.first;
  const double delay = next_delay_;
  next_delay_ = std::min(next_delay_ * 2, backoff_.longest);
  return {true, delay};
}

}  // namespace quorvant::supervisor
