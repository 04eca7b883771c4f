#pragma once

#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/hardware_commands.h"
#include "core/kick_runner.h"
#include "core/logging.h"
#include "core/snapshot.h"
#include "core/workers.h"
#include "platform/clock.h"

namespace quorvant::local_api {

// Everything the local telemetry API reads, writes or starts. All of it lives
// for the whole process; the server only keeps references.
struct LocalApiServices {
  core::DaemonState& state;
  core::SnapshotStore& snapshots;
  core::EnvLoader& env;
  core::HardwareCommands& commands;
  core::KickRunner& kicks;
  core::Workers& workers;
  platform::Clock& clock;
  core::Logger logger;  // "Plexaro-Daemon"
};

}  // namespace quorvant::local_api
