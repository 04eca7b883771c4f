#pragma once

#include "controls/hardware_commands.h"
#include "daemon/daemon_state.h"
#include "daemon/env_loader.h"
#include "daemon/logging.h"
#include "daemon/snapshot.h"
#include "daemon/workers.h"
#include "platform/clock.h"
#include "session/kick_runner.h"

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
