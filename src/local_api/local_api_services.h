#pragma once

#include "core/hardware_commands.h"
#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/logging.h"
#include "core/snapshot.h"
#include "core/workers.h"
#include "platform/clock.h"
#include "core/kick_runner.h"

// Everything the local telemetry API reads, writes or starts. All of it lives
// for the whole process; the server only keeps references.
struct LocalApiServices {
  DaemonState& state;
  SnapshotStore& snapshots;
  EnvLoader& env;
  HardwareCommands& commands;
  KickRunner& kicks;
  Workers& workers;
  Clock& clock;
  Logger logger;  // "Plexaro-Daemon"
};
