#pragma once

#include <sstream>

#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/logging.h"
#include "core/snapshot.h"
#include "fake_clock.h"
#include "fake_environment.h"
#include "local_api/local_api_services.h"
#include "manual_workers.h"
#include "recording_commands.h"
#include "recording_kicks.h"
#include "recording_log_sink.h"
#include "temp_dir.h"

// Everything the local API reaches, as fakes: a home directory of its own
// (so the production env file is home/.quorvant/.env.local), a fake clock
// at 1.7e9, workers that run only when the test says, and an error stream.
struct LocalApiWorld {
  quorvant::local_api::LocalApiServices services() {
    return {state, snapshots, loader, commands,
            kicks, workers,   clock,  quorvant::core::Logger(log, quorvant::core::kDaemonLogger)};
  }

  // The production env file, relative to the home directory.
  static constexpr const char* kProductionFile = ".quorvant/.env.local";

  quorvant::testing::TempDir home;
  quorvant::testing::TempDir program_dir;
  quorvant::testing::FakeEnvironment env{home.path()};
  quorvant::core::EnvLoader loader{env, program_dir.path(), false};
  quorvant::core::DaemonState state;
  quorvant::core::SnapshotStore snapshots;
  quorvant::testing::FakeClock clock;
  quorvant::testing::RecordingLogSink log;
  quorvant::testing::ManualWorkers workers;
  quorvant::testing::RecordingCommands commands;
  quorvant::testing::RecordingKicks kicks;
  std::ostringstream errors;
};
