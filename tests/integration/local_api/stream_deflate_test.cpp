// Compressed WebSocket streams (permessage-deflate): Beast's client and
// Python's websockets read the same JSON as a client that offers nothing,
// which gets plain frames as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/json.h"
#include "local_api_fixture.h"
#include "websocket_client.h"

#ifdef QUORVANT_PYTHON3
#include "child_process.h"
#endif
#ifdef QUORVANT_HEADLESS_CHROMIUM
#include "headless_chromium.h"
#endif

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks when /stream compresses its WebSocket messages and that compression never changes the
// JSON a client reads. The fixtures publish one snapshot and shorten the heartbeat, so the same
// document is sent again and again and clients that join at different moments can be compared.
// Library clients and a browser look at the decoded messages, while raw clients look at the
// handshake head and the first byte of a frame. The two later fixtures change one setting each:
// compression on the loopback turned off, and a bound of one compressed whole document.
std::string upgrade_request(std::string_view target, std::string_view extra) {
  return "GET " + std::string(target) +
         " HTTP/1.1\r\nHost: rig\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
         std::string(extra) + "\r\n";
}

// A race's worth of telemetry: a document of a few kilobytes.
Snapshot race_snapshot() {
  // The 64 values run from 0 to 63 * 0.015625 = 0.984375. Each is a multiple of 1/64, so a double
  // holds it exactly.
  Json cars = Json::array();
  for (int i = 0; i < 64; ++i) cars.push_back(0.015625 * i);
  return Snapshot{std::make_shared<const Json>(Json{{"speed", 41.5}, {"gear", 4}}),
                  std::make_shared<const JsonRawVariableMap>(
                      Json{{"Speed", 41.5}, {"CarIdxLapDistPct", cars}, {"CarIdxPosition", cars}})};
}

class StreamDeflateTest : public LocalApiTest {
 protected:
  // limits() runs before the base class exists, so it has to be static. The snapshot can only be
  // published in the body, once the base has built `snapshots`.
  explicit StreamDeflateTest(bool on_loopback = true) : LocalApiTest(limits(on_loopback)) {
    snapshots.set_snapshot(race_snapshot());
  }
  static LocalServerLimits limits(bool on_loopback) {
    LocalServerLimits limits = short_limits();
    // No test here publishes a second snapshot, so every message after a stream's first comes from
    // this heartbeat.
    limits.stream_heartbeat = 50ms;
    limits.stream_deflate.on_loopback = on_loopback;
    return limits;
  }
};

TEST_F(StreamDeflateTest, CompressedClientsReadTheSameJsonAsOneThatOffersNothing) {
  // One client offers nothing and the other offers compression, on the same server and the same
  // snapshot. What the plain one reads is the measure for all the others.
  WebSocketClient plain(port, "/stream");
  WebSocketClient deflated(port, "/stream", true);
  EXPECT_EQ(plain.extensions(), "");
  EXPECT_THAT(deflated.extensions(), StartsWith("permessage-deflate"));
  const Json expected = Json::parse(plain.read());
  // The whole message is compared, number included, which works because a heartbeat repeats the
  // snapshot's number. Five are read because permessage-deflate may carry its window from one
  // message to the next, so a sound first message proves nothing about the later ones.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Json::parse(deflated.read()), expected) << i;
#ifdef QUORVANT_PYTHON3
  // websockets offers permessage-deflate by default.
  ChildProcess python(QUORVANT_PYTHON3,
                      {"-c",
                       "import asyncio, sys, websockets\n"
                       "async def main():\n"
                       "    async with websockets.connect(sys.argv[1]) as ws:\n"
                       "        print(ws.response_headers.get('Sec-WebSocket-Extensions', ''))\n"
                       "        for _ in range(5):\n"
                       "            print(await ws.recv())\n"
                       "asyncio.run(main())\n",
                       "ws://127.0.0.1:" + std::to_string(port) + "/stream"});
  // Exit code 0 means that all five recv() calls returned, so the loop below, which ends quietly
  // when lines run out, cannot hide a missing message.
  ASSERT_EQ(python.wait_for_exit(20s), 0) << python.errors();
  std::istringstream lines(python.output());
  std::string line;
  std::getline(lines, line);
  EXPECT_THAT(line, StartsWith("permessage-deflate"));
  for (int i = 0; i < 5 && std::getline(lines, line); ++i) {
    EXPECT_EQ(Json::parse(line), expected) << i;
  }
#endif
}

#ifdef QUORVANT_HEADLESS_CHROMIUM
TEST_F(StreamDeflateTest, ChromiumReadsTheCompressedStreamAsTheSameJson) {
  std::string missing;
  const auto programs = HeadlessChromium::find_programs(missing);
  ASSERT_TRUE(programs.has_value()) << "not installed: " << missing;
  WebSocketClient plain(port, "/stream");
  const Json expected = Json::parse(plain.read());
  HeadlessChromium browser(*programs);
  // The page comes from the server under test, so `location.host` in the script below already
  // holds the right port.
  browser.open("http://127.0.0.1:" + std::to_string(port) + "/status");
  // The script only installs its handlers and returns. What they gather is kept on `window`, where
  // a later run() can still reach it.
  browser.run(R"(
    window.seen = {extensions: null, messages: []};
    const socket = new WebSocket(`ws://${location.host}/stream`);
    socket.onopen = () => (seen.extensions = socket.extensions);
    socket.onmessage = (event) => seen.messages.push(event.data);
    return true;
  )");
  Json seen;
  // Polls for up to 100 * 50 ms = 5 s and keeps the last state seen, so the checks below can show
  // it if too few messages came.
  for (int i = 0; i < 100; ++i) {
    seen = browser.run("return seen;");
    if (seen["messages"].size() >= 3) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_THAT(seen["extensions"].get<std::string>(), StartsWith("permessage-deflate"));
  ASSERT_GE(seen["messages"].size(), 3u) << seen.dump();
  for (const auto& message : seen["messages"]) {
    EXPECT_EQ(Json::parse(message.get<std::string>()), expected);
  }
}
#endif

// The frames (the first one first) a raw client gets after its upgrade with `extra` lines.
std::string first_frame(unsigned short port, std::string_view target, std::string_view extra,
                        std::string& head) {
  RawClient client(port);
  client.send(upgrade_request(target, extra));
  // The head is taken off first, so that what is returned starts at the first byte of the first
  // frame, which the caller tests.
  head = client.read_until("\r\n\r\n");
  std::this_thread::sleep_for(100ms);  // a message or two
  // The heartbeat would keep the stream going for good. Ending our side lets the server close, and
  // read_to_close() return.
  client.close_sending();
  return client.read_to_close();
}

TEST_F(StreamDeflateTest, AClientThatOffersNothingGetsPlainFramesAndSmallMessagesGoPlain) {
  std::string head;
  const std::string plain = first_frame(port, "/stream", "", head);
  EXPECT_THAT(head, ::testing::Not(HasSubstr("Sec-WebSocket-Extensions")));
  EXPECT_EQ(static_cast<unsigned char>(plain[0]), 0x81);  // FIN, text, no RSV1
  EXPECT_THAT(plain, HasSubstr(R"({"seq": 1, "status": {)"));
  const std::string offer =
      "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n";
  const std::string compressed = first_frame(port, "/stream", offer, head);
  EXPECT_THAT(head, HasSubstr("Sec-WebSocket-Extensions: permessage-deflate"));
  // 0xC1 is 0x81 with the bit 0x40 added, and that bit is RSV1.
  EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0xC1);  // RSV1: compressed
  // A message of a few bytes goes plain, compressed stream or not.
  const std::string small = first_frame(port, "/stream?fields=is_connected", offer, head);
  // The extension was agreed for this connection too, so the plain frame below is a choice made
  // for the message and not a failed offer.
  EXPECT_THAT(head, HasSubstr("Sec-WebSocket-Extensions: permessage-deflate"));
  EXPECT_EQ(static_cast<unsigned char>(small[0]), 0x81);
}

// The same snapshot and heartbeat, with compression on the loopback switched off. The tests
// connect over the loopback, so an offer must come to nothing.
class LoopbackDeflateTest : public StreamDeflateTest {
 protected:
  LoopbackDeflateTest() : StreamDeflateTest(false) {}
};

TEST_F(LoopbackDeflateTest, AClientOnTheLoopbackIsNotCompressedByDefault) {
  WebSocketClient offering(port, "/stream", true);
  EXPECT_EQ(offering.extensions(), "");
  EXPECT_THAT(offering.read(), StartsWith(R"({"seq": 1, "status": )"));
}

// Allows a single compressed stream of the whole document, with the loopback enabled so that local
// clients are compressed at all.
class OneCompressedWholeDocumentTest : public LocalApiTest {
 protected:
  OneCompressedWholeDocumentTest() : LocalApiTest(bounded()) {
    snapshots.set_snapshot(race_snapshot());
  }
  static LocalServerLimits bounded() {
    LocalServerLimits limits = short_limits();
    limits.stream_heartbeat = 50ms;
    limits.stream_deflate.on_loopback = true;
    limits.stream_deflate.most_whole_documents = 1;
    return limits;
  }
};

// Past the bound a whole document goes uncompressed, while selections of
// members are still compressed: a few hosts asking for the whole document
// cannot take a core with compression.
TEST_F(OneCompressedWholeDocumentTest, PastTheBoundAWholeDocumentGoesUncompressed) {
  WebSocketClient first(port, "/stream", true);
  EXPECT_THAT(first.extensions(), HasSubstr("permessage-deflate"));
  // Without this read the second client could shake hands before the first one's stream holds the
  // only place.
  first.read();  // joined
  WebSocketClient second(port, "/stream", true);
  EXPECT_EQ(second.extensions(), "");
  EXPECT_THAT(second.read(), StartsWith(R"({"seq": )"));
  // This asks for both large members by name while `first` still holds the only place. It counts
  // as a selection, however much it carries, and is compressed.
  WebSocketClient members(port, "/stream?fields=telemetry,raw_telemetry", true);
  EXPECT_THAT(members.extensions(), HasSubstr("permessage-deflate"));
}

}  // namespace
