#include "local_api/connection_registry.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <vector>

#include "local_api/connection.h"
#include "local_api/request_handler.h"
#include "local_api_world.h"

using namespace quorvant::local_api;

namespace {

// Connections taken on two threads reach the registry in the order their
// threads get to it, not always in the order they were accepted.
TEST(ConnectionRegistryTest, PastTheCapTheFirstAcceptedGoesWhenItArrivesLate) {
  LocalApiWorld world;
  DaemonHTTPRequestHandler handler(world.services());
  const LocalServerLimits limits;
  ConnectionRegistry registry(2);
  const ServerContext context{handler, limits, world.clock, world.errors, registry};
  boost::asio::io_context io;
  std::vector<std::shared_ptr<Connection>> connections;
  for (int i = 0; i < 3; ++i) {
    connections.push_back(std::make_shared<Connection>(boost::asio::ip::tcp::socket(io),
                                                       boost::asio::ip::tcp::endpoint{}, context));
  }

  registry.add(connections[1], 2);
  registry.add(connections[2], 3);
  registry.add(connections[0], 1);  // accepted first, handed over last

  EXPECT_FALSE(connections[0]->awaiting_head());  // closed
  EXPECT_TRUE(connections[1]->awaiting_head());
  EXPECT_TRUE(connections[2]->awaiting_head());
}

}  // namespace
