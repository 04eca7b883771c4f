// Starting the server: the start line, the listening socket, a port in use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <sstream>

#include "local_api/run_local_server.h"
#include "local_api_world.h"
#include "raw_client.h"

using namespace quorvant;
using namespace quorvant::local_api;
using namespace quorvant::testing;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tcp = boost::asio::ip::tcp;

class StartTest : public ::testing::Test, protected LocalApiWorld {
 protected:
  boost::asio::io_context io;
};

TEST_F(StartTest, LogsTheStartLineOnceListeningOnEveryIpv4Interface) {
  auto server = start_local_server(services(), errors, 0);
  ASSERT_NE(server, nullptr);
  EXPECT_THAT(log.lines(), ElementsAre("INFO:Plexaro-Daemon:Started local telemetry API on port " +
                                       std::to_string(server->port())));
  // Listening already: a client that connects before the server runs waits
  // in the backlog and is served once it does.
  RawClient early(server->port());
  early.send("GET /status HTTP/1.0\r\n\r\n");
  std::thread serving([&] { server->run(); });
  EXPECT_TRUE(early.read_to_close().starts_with("HTTP/1.0 200 OK\r\n"));
  server->stop();
  serving.join();
  EXPECT_EQ(errors.str(), "");

  // Every IPv4 interface (127.0.0.2 is loopback too, but not 127.0.0.1), and
  // no IPv6.
  boost::system::error_code error;
  tcp::socket v4(io);
  v4.connect(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.2"), server->port()), error);
  EXPECT_FALSE(error) << error.message();
  tcp::socket v6(io);
  v6.connect(tcp::endpoint(boost::asio::ip::address_v6::loopback(), server->port()), error);
  EXPECT_TRUE(error);
}

TEST_F(StartTest, APortInUseIsReportedAndNothingIsLogged) {
  tcp::acceptor holder(io, tcp::endpoint(tcp::v4(), 0));
  const auto taken = holder.local_endpoint().port();
  EXPECT_EQ(start_local_server(services(), errors, taken), nullptr);
  // The port and the system's message for the bind, as a second listener
  // gets it, and nothing of the library's insides.
  tcp::acceptor second(io, tcp::v4());
  second.set_option(tcp::acceptor::reuse_address(true));
  boost::system::error_code refused;
  second.bind(tcp::endpoint(tcp::v4(), taken), refused);
  ASSERT_TRUE(refused);
  EXPECT_EQ(errors.str(), "Local telemetry API cannot listen on port " + std::to_string(taken) +
                              ": " + refused.message() + "\n");
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(StartTest, TheDaemonsServerReturnsWhenItsPortIsTaken) {
  // Hold 3009 ourselves (address reuse, as the server, so that connections
  // of earlier runs waiting out their close do not stand in the way).
  tcp::acceptor holder(io);
  boost::system::error_code error;
  holder.open(tcp::v4(), error);
  holder.set_option(tcp::acceptor::reuse_address(true), error);
  holder.bind(tcp::endpoint(tcp::v4(), kLocalApiPort), error);
  if (!error) holder.listen(5, error);
  if (error) GTEST_SKIP() << "another program listens on 3009";
  LocalApiLifetime().run(services(), errors);
  EXPECT_THAT(errors.str(), HasSubstr("cannot listen on port 3009"));
  EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
