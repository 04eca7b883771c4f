#pragma once

#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/snapshot.h"
#include "fake_clock.h"
#include "fake_environment.h"
#include "local_api/status/status_document.h"
#include "temp_dir.h"

namespace quorvant::testing {

// What a status document is read from, with a home of its own and no env
// files: the state, the snapshot store and the clock.
struct StatusWorld {
  TempDir home;
  FakeEnvironment env{home.path()};
  core::EnvLoader loader{env, home.path(), false};
  core::DaemonState state;
  core::SnapshotStore snapshots;
  FakeClock clock;
  local_api::StatusDocument status{state, snapshots, loader, clock};
};

}  // namespace quorvant::testing
