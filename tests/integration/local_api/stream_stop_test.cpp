// How streams end as the server stops, and a WebSocket client that stops
// answering pings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "local_api_fixture.h"
#include "websocket_client.h"

using namespace quorvant::local_api;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class StreamStopTest : public LocalApiTest {
 protected:
  StreamStopTest() : LocalApiTest(limits()) {}
  static LocalServerLimits limits() {
    LocalServerLimits limits = short_limits();
    limits.stream_heartbeat = 20ms;
    limits.stop_time = 300ms;
    limits.stream_close_time = 200ms;
    limits.stream_ping_after = 100ms;
    limits.stream_pong_time = 300ms;
    return limits;
  }
};

// A WebSocket client that reads but never answers anything, once it is open.
std::unique_ptr<RawClient> silent_websocket(unsigned short port) {
  auto silent = std::make_unique<RawClient>(port);
  silent->send(
      "GET /stream?fields=is_connected HTTP/1.1\r\nHost: rig\r\nUpgrade: websocket\r\n"
      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
      "Sec-WebSocket-Version: 13\r\n\r\n");
  silent->read_until("\r\n\r\n");
  silent->read_until("}}");  // its first message: it has joined
  return silent;
}

TEST_F(StreamStopTest, WebSocketsGetACloseFrame1001AndEventStreamsTheirLastEventWhole) {
  WebSocketClient ws(port, "/stream?fields=is_connected");
  ws.read();
  RawClient sse(port);
  sse.send("GET /stream?fields=is_connected HTTP/1.1\r\nHost: rig\r\n\r\n");
  sse.read_until("\n\n");  // the head and the retry
  sse.read_until("\n\n");  // an event
  // Each stream goes on till the stop: the heartbeat's messages.
  std::atomic<bool> reading{true};
  WebSocketClient::Closed closed;
  std::thread reader([&] {
    closed = ws.read_until_closed();
    reading = false;
  });
  std::this_thread::sleep_for(200ms);
  const auto start = std::chrono::steady_clock::now();
  server->stop_cleanly();
  const auto took = std::chrono::steady_clock::now() - start;
  reader.join();
  EXPECT_EQ(closed.code, 1001);
  EXPECT_EQ(closed.reason, "the daemon is stopping");
  const std::string rest = sse.read_to_close();
  EXPECT_THAT(rest, EndsWith("}}\n\n"));  // whole events, and the close
  EXPECT_LT(took, 300ms);                 // everyone answered: no need to wait the stop time out
}

TEST_F(StreamStopTest, AClientThatNeverAnswersTheCloseHoldsTheStopNoLongerThanItsTime) {
  const auto silent = silent_websocket(port);
  const auto start = std::chrono::steady_clock::now();
  server->stop_cleanly();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 150ms);  // it waited for an answer to its close frame,
  EXPECT_LT(took, 2s);     // for a bounded time
  EXPECT_THAT(silent->read_to_close(), HasSubstr("\x88\x18\x03\xe9"));  // close 1001
}

TEST_F(StreamStopTest, AnAnsweringClientIsPingedAfterEachSilenceAndASilentOneClosed1011) {
  WebSocketClient answering(port, "/stream?fields=is_connected");
  answering.read();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    try {
      while (!done) answering.read();
    } catch (const std::exception&) {
    }
  });
  // Pinged after 100 ms of silence, then a close frame when no pong came.
  const std::string rest = silent_websocket(port)->read_to_close();
  EXPECT_THAT(rest, HasSubstr(std::string("\x89\x00", 2)));
  EXPECT_THAT(rest, HasSubstr(std::string("\x88\x16\x03\xf3", 4)));  // close 1011, and why
  std::this_thread::sleep_for(1000ms);
  done = true;
  reader.join();
  // A pong ends the wait: the next ping comes 100 ms after it, not when
  // the 300 ms wait would have run out (every 400 ms).
  EXPECT_GE(answering.pings_seen(), 5);
}

}  // namespace
