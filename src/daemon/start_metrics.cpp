#include "daemon/start_metrics.h"

#include <cmath>

#include "core/metrics.h"
#include "core/supervision.h"
#include "platform/environment.h"

namespace quorvant::daemon {

RestartHistory restart_history() {
  platform::ProcessEnvironment environment;
  const core::Supervision supervision = core::read_supervision(environment);
  RestartHistory history;
  history.restarts = static_cast<std::uint64_t>(supervision.restarts);
  if (!supervision.last_exit.empty()) history.last_reason = supervision.last_exit;
  return history;
}

void publish_start_metrics(std::string_view version, const core::Settings& settings,
                           platform::Clock& clock, const RestartHistory& history) {
  core::Metrics& metrics = core::metrics();
  metrics.build_info.set({std::string(version), settings.app_version});
  metrics.start_time_seconds.set(std::llround(clock.now()));
  metrics.restarts.set(history.restarts);
  metrics.last_restart.set({history.last_reason});
}

}  // namespace quorvant::daemon
