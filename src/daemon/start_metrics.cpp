#include "daemon/start_metrics.h"

#include <cmath>

#include "core/metrics.h"

namespace quorvant::daemon {

RestartHistory restart_history() {
  return {};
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
