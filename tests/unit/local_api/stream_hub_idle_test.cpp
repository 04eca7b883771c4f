#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <sstream>

#include "core/daemon_state.h"
#include "core/env_loader.h"
#include "core/snapshot.h"
#include "fake_clock.h"
#include "fake_environment.h"
#include "local_api/status/status_document.h"
#include "local_api/stream/stream_hub.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

// While no stream is open, a publication leaves the server's thread asleep:
// nothing is posted to it, so its event loop has nothing to run.
TEST(StreamHubIdle, PublicationsWithoutStreamsPostNothing) {
  TempDir home;
  FakeEnvironment env(home.path());
  core::EnvLoader loader(env, home.path(), false);
  core::DaemonState state;
  core::SnapshotStore snapshots;
  FakeClock clock;
  local_api::StatusDocument status(state, snapshots, loader, clock);
  boost::asio::io_context io;
  const local_api::LocalServerLimits limits;
  std::ostringstream errors;
  local_api::StreamHub hub(io, status, snapshots, limits, errors);

  for (int tick = 0; tick < 3; ++tick) {
    snapshots.set_snapshot(
        core::Snapshot{std::make_shared<const Json>(Json::object({{"rpm", tick}})), nullptr});
  }
  EXPECT_EQ(io.poll(), 0u);
  EXPECT_EQ(errors.str(), "");
}

}  // namespace
