#include <gtest/gtest.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "counting_operator_new.h"
#include "local_api/stream/stream_answers.h"
#include "local_api/stream/stream_hub.h"
#include "local_api/stream/stream_message.h"
#include "local_api/stream/stream_sse.h"
#include "status_world.h"

using namespace quorvant;
using namespace quorvant::testing;
namespace asio = boost::asio;

namespace {

local_api::StreamQuery query_of(std::string_view target) {
  return std::get<local_api::StreamQuery>(local_api::parse_stream_query(target));
}

void publish(StatusWorld& world, int rpm) {
  world.snapshots.set_snapshot(
      core::Snapshot{std::make_shared<const Json>(Json::object({{"rpm", rpm}})), nullptr});
}

// A stream that notes the messages it is handed, which stay on their way
// (and so alive) till it ends.
class NotingStream final : public local_api::StreamClient {
 public:
  NotingStream(asio::io_context& io, std::string_view target,
               const local_api::LocalServerLimits& limits)
      : StreamClient(io.get_executor(), query_of(target), limits) {}
  void start() { ready(); }
  core::StreamTransport transport() const override { return core::StreamTransport::sse; }
  std::vector<std::string_view> events;

 private:
  void write(const local_api::StreamMessage& message) override {
    events.push_back(message.event());
  }
  void close_socket() override {}
  void say_goodbye() override { end(); }
};

// Every client of a selection is handed the very same bytes, written once
// for them all; another selection has its own. Each message is one piece:
// the event, with the WebSocket's text inside it.
TEST(StreamSharedMessage, ClientsOfASelectionAreHandedOneMessageInOnePiece) {
  StatusWorld world;
  asio::io_context io;
  const local_api::LocalServerLimits limits;
  std::ostringstream errors;
  local_api::StreamHub hub(io, world.status, world.snapshots, limits, errors);
  publish(world, 1);
  std::vector<std::shared_ptr<NotingStream>> clients;
  for (const char* target : {"/stream?fields=is_connected", "/stream?fields=is_connected",
                             "/stream", "/stream?fields=is_connected"}) {
    clients.push_back(std::make_shared<NotingStream>(io, target, limits));
    hub.join(clients.back());  // its message of joining waits: it is not open yet
  }
  publish(world, 2);  // replaces them
  io.poll();
  for (const auto& client : clients) client->start();

  for (const auto& client : clients) ASSERT_EQ(client->events.size(), 1u) << errors.str();
  const std::string_view shared = clients[0]->events[0];
  EXPECT_EQ(clients[1]->events[0].data(), shared.data());
  EXPECT_EQ(clients[3]->events[0].data(), shared.data());
  EXPECT_NE(clients[2]->events[0].data(), shared.data());
  EXPECT_EQ(shared, "data: {\"seq\": 2, \"status\": {\"is_connected\": false}}\n\n");
  EXPECT_TRUE(clients[2]->events[0].starts_with("data: {\"seq\": 2, \"status\": {"));
  for (const auto& client : clients) client->end();
}

TEST(StreamSharedMessage, TheTextIsTheEventWithoutItsFraming) {
  const local_api::StreamMessage message(7, "data: {\"seq\": 7}\n\n");
  EXPECT_EQ(message.text(), "{\"seq\": 7}");
  EXPECT_EQ(message.text().data(), message.event().data() + 6);
  EXPECT_EQ(message.websocket_head(), std::string_view("\x81\x0a", 2));
}

// The head of a whole, unmasked text frame at each bound of the length's
// three forms.
TEST(StreamSharedMessage, AWebSocketFrameHeadTakesTheLengthsThreeForms) {
  const struct {
    std::size_t size;
    std::string_view head;
  } cases[] = {
      {0, std::string_view("\x81\x00", 2)},
      {125, "\x81\x7d"},
      {126, std::string_view("\x81\x7e\x00\x7e", 4)},
      {65535, "\x81\x7e\xff\xff"},
      {65536, std::string_view("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
      {148213, std::string_view("\x81\x7f\x00\x00\x00\x00\x00\x02\x42\xf5", 10)},
  };
  for (const auto& [size, head] : cases) {
    EXPECT_EQ(local_api::WebSocketFrameHead(size).bytes(), head) << size;
  }
}

// An event stream's client is handed the shared message as it is: once each
// client has had its first message (which sets up its operations), a
// message to each allocates nothing.
TEST(StreamSharedMessage, AnEventStreamWriteAllocatesNothingPerClient) {
  StatusWorld world;
  asio::io_context io;
  const local_api::LocalServerLimits limits;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  constexpr int kClients = 6;
  std::vector<asio::ip::tcp::socket> peers;
  std::vector<std::shared_ptr<local_api::SseStream>> streams;
  for (int i = 0; i < kClients; ++i) {
    peers.emplace_back(io).connect(acceptor.local_endpoint());
    streams.push_back(std::make_shared<local_api::SseStream>(acceptor.accept(), query_of("/stream"),
                                                             limits, "HEAD\r\n\r\n"));
    streams.back()->start();
  }
  auto message_of = [&world](int rpm) {
    publish(world, rpm);
    std::uint64_t seq = 0;
    const auto sources = world.status.read_sources(false, seq);
    return local_api::write_stream_message(world.status, local_api::StatusSelection{}, sources,
                                           seq);
  };
  std::string expected = "HEAD\r\n\r\n" + std::string(local_api::kEventStreamPreamble);
  std::vector<std::uint64_t> made;
  for (const auto& message : {message_of(3), message_of(4)}) {
    expected += message->event();
    made.clear();
    for (int i = 0; i < kClients; ++i) {
      const std::uint64_t before = thread_allocations();
      streams[i]->offer(message);
      io.poll();
      made.push_back(thread_allocations() - before);
      std::string received(expected.size(), '\0');
      asio::read(peers[i], asio::buffer(received));
      EXPECT_EQ(received, expected);
    }
    expected.clear();
    // The pace lets a client's next message go 1/hz after its last.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 20));
  }
  EXPECT_EQ(made, std::vector<std::uint64_t>(kClients, 0));
  for (const auto& stream : streams) stream->end();
  io.poll();
}

}  // namespace
