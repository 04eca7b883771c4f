#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "platform/clock.h"

namespace quorvant::daemon {

// What a supervisor tells the daemon it starts: how often it restarted it
// and why it did the last time.
struct RestartHistory {
  std::uint64_t restarts = 0;
  std::string last_reason = "none";
};

// The restart history handed to this process; a daemon started without a
// supervisor was never restarted.
RestartHistory restart_history();

// Publishes the facts of this run in the metrics: the build's `version` and
// app version, the start time and the restart history.
void publish_start_metrics(std::string_view version, const core::Settings& settings,
                           platform::Clock& clock, const RestartHistory& history);

}  // namespace quorvant::daemon
