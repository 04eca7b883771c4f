#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <sstream>

#include "local_api/stream/stream_hub.h"
#include "status_world.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

// While no stream is open, a publication leaves the server's thread asleep:
// nothing is posted to it, so its event loop has nothing to run.
TEST(StreamHubIdle, PublicationsWithoutStreamsPostNothing) {
  StatusWorld world;
  boost::asio::io_context io;
  const local_api::LocalServerLimits limits;
  std::ostringstream errors;
  local_api::StreamHub hub(io, world.status, world.snapshots, limits, errors);

  for (int tick = 0; tick < 3; ++tick) {
    world.snapshots.set_snapshot(
        core::Snapshot{std::make_shared<const Json>(Json::object({{"rpm", tick}})), nullptr});
  }
  EXPECT_EQ(io.poll(), 0u);
  EXPECT_EQ(errors.str(), "");
}

}  // namespace
