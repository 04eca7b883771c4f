// The live stream at GET /stream: Server-Sent Events and WebSocket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/json_writer.h"
#include "core/metrics.h"
#include "local_api/stream/stream_answers.h"
#include "local_api_fixture.h"
#include "websocket_client.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;
using namespace quorvant::testing;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Drives GET /stream over real connections: what messages hold, how they are paced, how queries
// and upgrades are refused, and how streams end and are counted. Tests publish through `snapshots`
// or `state` and read back through an SseClient, a WebSocketClient or, where exact bytes or a
// silent client matter, a RawClient. Each fixture hands its own short limits to the server, and
// the tests' numbers follow from them. Metrics outlive a single test, so counters are read
// beforehand and compared by difference. Streams end on the server's thread, so such changes are
// awaited with soon().
Snapshot make_snapshot(Json telemetry, Json raw) {
  return Snapshot{std::make_shared<const Json>(std::move(telemetry)),
                  std::make_shared<const JsonRawVariableMap>(std::move(raw))};
}

// Puts the speed in both parts, as telemetry.speed and raw_telemetry.Speed, so a selector can be
// checked against either. The track and driver names hold UTF-8 beyond ASCII, to show how the
// stream writes such text.
Snapshot rig_snapshot(double speed) {
  return make_snapshot(
      Json{{"speed", speed}, {"track_name", "Spa \xC3\xA9"}, {"lap", 3}},
      Json{{"Speed", speed},
           {"CarIdxLapDistPct", Json::array({0.25, 0.5})},
           {"DriverInfo", Json{{"Drivers", Json::array({Json{{"UserName", "Zo\xC3\xAB"}}})}}}});
}

// An event stream read over a raw connection: the head, then one "data:"
// event at a time.
class SseClient {
 public:
  // Returns only after the head and the first block have arrived, so the server has taken the
  // request by then and next() starts at the first event.
  SseClient(unsigned short port, std::string_view target) : client_(port) {
    client_.send("GET " + std::string(target) + " HTTP/1.1\r\nHost: rig\r\n\r\n");
    head_ = split_answer(client_.read_until("\r\n\r\n"));
    first_ = client_.read_until("\n\n");
  }
  const RawAnswer& head() const { return head_; }
  const std::string& first_block() const { return first_; }
  // The next event's data.
  std::string next() {
    const std::string event = client_.read_until("\n\n");
    EXPECT_THAT(event, StartsWith("data: "));
    // Drops the 6 characters of "data: " in front and the 2 line ends behind, 8 in all: from the
    // 10 characters of "data: {}" and its blank line, substr(6, 2) leaves "{}".
    return event.substr(6, event.size() - 8);
  }

 private:
  RawClient client_;
  RawAnswer head_;
  std::string first_;
};

// Whether GET `target` opens a stream (past the cap, the answer is a 200
// too, with a "busy" event).
bool stream_opens(unsigned short port, std::string_view target) {
  RawClient client(port);
  client.send("GET " + std::string(target) + " HTTP/1.1\r\nHost: rig\r\n\r\n");
  client.read_until("\r\n\r\n");
  // A refused client gets "retry: 3000" as its first block, which differs from the preamble. The
  // client closes on return, so a probe that succeeded gives its slot back.
  return client.read_until("\n\n") == kEventStreamPreamble;
}

// Leaves Sec-WebSocket-Version out, so that a test can omit it or send a wrong one. Whatever is
// passed as `extra` must end each of its lines with CRLF, since only the blank line that ends the
// head follows.
std::string upgrade_request(std::string_view target, std::string_view extra = "",
                            std::string_view version_line = "HTTP/1.1") {
  return "GET " + std::string(target) + " " + std::string(version_line) +
         "\r\nHost: rig\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
         std::string(extra) + "\r\n";
}

class StreamTest : public LocalApiTest {
 protected:
  StreamTest() : LocalApiTest(stream_limits()) {}
  static LocalServerLimits stream_limits() {
    LocalServerLimits limits = short_limits();
    // Small enough that a test can fill every slot with three clients.
    limits.max_streams = 3;
    limits.stream_heartbeat = std::chrono::milliseconds(100);
    // A client may send 8 frames or 4096 bytes within the server's time window. The tests below go
    // just past one of the two.
    limits.stream_client_frames = 8;
    limits.stream_client_bytes = 4 * 1024;
    return limits;
  }

  // The same data as read by polling, to compare a stream's members with.
  Json status_document() { return Json::parse(get_answer("/status").body); }
};

TEST_F(StreamTest, EventStreamHeadRetryThenSelectedMembersNestedAsInStatus) {
  // File, snapshot and state are all set before the stream opens, so its very first message
  // already holds them.
  home.write(kProductionFile, "RIG_ID=rig-7\n");
  snapshots.set_snapshot(rig_snapshot(41.5));
  state.with([](DaemonFields& f) { f.session_active = true; });
  // The selectors are out of document order on purpose, and %2C must be decoded before the list is
  // split, or the first two would be one unknown name. Three names do not exist: one in each
  // telemetry part and one at the top level.
  SseClient sse(port,
                "/stream?fields=raw_telemetry.Speed%2Csession_active,telemetry.track_name,"
                "raw_telemetry.DriverInfo,rig_id,raw_telemetry.Nope,telemetry.nope,nothing");
  EXPECT_EQ(sse.head().status_line, "HTTP/1.0 200 OK");
  // The list is exact and ordered, so it also shows that no Content-Length is sent for a body
  // without a known end.
  EXPECT_THAT(sse.head().header_names(),
              ElementsAre("Server", "Date", "Content-Type", "Cache-Control",
                          "Access-Control-Allow-Origin"));
  EXPECT_EQ(sse.head().header("Content-Type"), "text/event-stream");
  EXPECT_EQ(sse.head().header("Cache-Control"), "no-store");
  EXPECT_EQ(sse.head().header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(sse.first_block(), "retry: 1000\n\n");

  const std::string text = sse.next();
  const Json message = Json::parse(text);
  const Json document = status_document();
  // The number is the snapshot's: one was published before the client came, hence 1.
  EXPECT_EQ(message.at("seq"), 1);
  const Json& status = message.at("status");
  // Document order for the top level; a name the document lacks comes last.
  std::vector<std::string> names;
  // Relies on Json keeping its members in the order of the text. With sorted members the order
  // check below would mean nothing.
  for (const auto& [key, value] : status.items()) names.push_back(key);
  EXPECT_THAT(names,
              ElementsAre("rig_id", "session_active", "telemetry", "raw_telemetry", "nothing"));
  EXPECT_EQ(status.at("rig_id"), document.at("rig_id"));
  EXPECT_EQ(status.at("session_active"), true);
  // An unknown name one level down comes as null inside its parent, so a client can tell a wrong
  // name from a message that lacks it.
  EXPECT_EQ(status.at("telemetry"),
            (Json{{"track_name", document.at("telemetry").at("track_name")}, {"nope", nullptr}}));
  EXPECT_EQ(status.at("raw_telemetry"),
            (Json{{"Speed", 41.5},
                  {"DriverInfo", document.at("raw_telemetry").at("DriverInfo")},
                  {"Nope", nullptr}}));
  EXPECT_EQ(status.at("nothing"), nullptr);
  EXPECT_THAT(text, HasSubstr(R"("UserName": "Zo\u00eb")"));  // the same writing as /status
}

TEST_F(StreamTest, WithoutFieldsEachMessageHoldsTheStatusDocumentByteForByte) {
  home.write(kProductionFile, "RIG_ID=rig-7\n");
  snapshots.set_snapshot(rig_snapshot(12.0));
  // Taken before the streams open. Nothing changes the state afterwards, so each message must be
  // this very text within its envelope.
  const std::string document = get_answer("/status").body;
  SseClient sse(port, "/stream");
  EXPECT_EQ(sse.next(), R"({"seq": 1, "status": )" + document + "}");
  // A second stream also starts at 1, because the number belongs to the snapshot and is not a
  // count of the messages sent on a connection.
  WebSocketClient ws(port, "/stream");
  EXPECT_EQ(ws.read(), R"({"seq": 1, "status": )" + document + "}");
}

TEST_F(StreamTest, EverySnapshotIsSentWithItsRisingNumber) {
  // Both streams open before any snapshot exists: the number is 0 and the selected member is null,
  // yet a message is sent at once.
  WebSocketClient ws(port, "/stream?fields=raw_telemetry.Speed");
  SseClient sse(port, "/stream?fields=raw_telemetry.Speed");
  EXPECT_EQ(Json::parse(ws.read()),
            Json::parse(R"({"seq": 0, "status": {"raw_telemetry": {"Speed": null}}})"));
  EXPECT_EQ(Json::parse(sse.next()).at("seq"), 0);
  // Each snapshot is awaited on both transports before the next is published, so none can be
  // replaced by a newer one before it is sent. The unary plus turns the two lambdas into plain
  // function pointers of one type, which the braced list needs.
  for (int i = 1; i <= 5; ++i) {
    snapshots.set_snapshot(rig_snapshot(i));
    // A heartbeat may come between; the snapshot's message comes soon.
    for (auto* read : {+[](WebSocketClient&c, SseClient&) { return c.read(); },
                       +[](WebSocketClient&, SseClient&c) { return c.next(); }}) {
      Json message;
      // Skips heartbeats that left before the snapshot did. For i = 3, for example, a message
      // numbered 2 may still be read first.
      do {
        message = Json::parse(read(ws, sse));
      } while (message.at("seq") != i);
      EXPECT_EQ(message.at("status").at("raw_telemetry").at("Speed"), static_cast<double>(i));
    }
  }
}

TEST_F(StreamTest, WhileNoSnapshotComesTheStateStillGoesOutEveryHeartbeat) {
  SseClient sse(port, "/stream?fields=command_active,kick_pending");
  EXPECT_EQ(sse.next(), R"({"seq": 0, "status": {"command_active": 0, "kick_pending": false}})");
  // Changing the state does not raise the number, so the next message still says 0. The change has
  // to be made within the 100 ms before the next heartbeat, or that one would still show false.
  state.with([](DaemonFields& f) { f.kick_pending = true; });
  EXPECT_EQ(sse.next(), R"({"seq": 0, "status": {"command_active": 0, "kick_pending": true}})");
}

TEST_F(StreamTest, HzLimitsTheMessagesASecond) {
  static constexpr auto kRun = std::chrono::milliseconds(1500);
  const auto start = std::chrono::steady_clock::now();
  WebSocketClient ws(port, "/stream?fields=raw_telemetry.Speed&hz=4");
  // Publishes about every 5 ms, some 200 a second against the 4 asked for, so the pacing decides
  // when a message goes and not the supply. The thread stops at the same deadline as the reading
  // loop and joins when it leaves the scope.
  std::jthread publisher([this, start] {
    for (int i = 1; std::chrono::steady_clock::now() - start < kRun; ++i) {
      snapshots.set_snapshot(rig_snapshot(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::chrono::steady_clock::time_point> received;
  std::int64_t last_seq = -1;
  while (std::chrono::steady_clock::now() - start < kRun) {
    const Json message = Json::parse(ws.read());
    // Snapshots between two messages are dropped, so the numbers may jump but must not fall.
    EXPECT_GE(message.at("seq").get<std::int64_t>(), last_seq);  // always the newest
    last_seq = message.at("seq").get<std::int64_t>();
    received.push_back(std::chrono::steady_clock::now());
  }
  // Counting the first, never 5 within a second (a little less, for the
  // delivery's jitter), and evenly: a quarter of a second apart, give or take
  // the snapshots' 5 ms and the delivery.
  ASSERT_GE(received.size(), 6u);
  // Four gaps of 250 ms make 1000 ms between a message and the fourth after it, and 50 ms are
  // allowed for jitter.
  for (std::size_t i = 0; i + 4 < received.size(); ++i) {
    EXPECT_GE(received[i + 4] - received[i], std::chrono::milliseconds(950)) << i;
  }
  // Checks each gap by itself, since a sum of four could hide a burst followed by a pause. A
  // skipped turn would show as about 500 ms, well over the upper bound.
  for (std::size_t i = 1; i < received.size(); ++i) {
    EXPECT_GE(received[i] - received[i - 1], std::chrono::milliseconds(200)) << i;
    EXPECT_LE(received[i] - received[i - 1], std::chrono::milliseconds(350)) << i;
  }
}

TEST_F(StreamTest, AMalformedQueryIsRefused400OrClosed1008WithTheSameReason) {
  // One selector here and 64 more from the loop make 65, one past the bound.
  std::string many = "/stream?fields=a";
  for (int i = 0; i < 64; ++i) many += ",m" + std::to_string(i);
  // The query is "fields=" and 2100 letters, 2107 bytes against the 2048 allowed.
  const std::string long_query = "/stream?fields=" + std::string(2100, 'a');
  const struct {
    std::string target;
    std::string reason;
  } cases[] = {
      {"/stream?speed=1", "the unknown parameter \"speed\""},
      {"/stream?hz=0", "\"hz\" must be an integer from 1 to 20"},
      {"/stream?hz=21", "\"hz\" must be an integer from 1 to 20"},
      {"/stream?hz=1.5", "\"hz\" must be an integer from 1 to 20"},
      {"/stream?hz=%2B5", "\"hz\" must be an integer from 1 to 20"},
      {"/stream?hz", "\"hz\" must be an integer from 1 to 20"},
      {"/stream?hz=5&hz=6", "\"hz\" is given twice"},
      {"/stream?fields=a,,b", "an empty selector in \"fields\""},
      {"/stream?fields=", "an empty selector in \"fields\""},
      {"/stream?fields=a,", "an empty selector in \"fields\""},
      {many, "more than 64 selectors in \"fields\""},
      {long_query, "the query is longer than 2048 bytes"},
      {"/stream?fields=%zz", "a broken percent escape in the query"},
      {"/stream?fields=raw_telemetry.a.b",
       "the selector \"raw_telemetry.a.b\" is neither a member nor one level into telemetry or "
       "raw_telemetry"},
      {"/stream?fields=session_limits.x",
       "the selector \"session_limits.x\" is neither a member nor one level into telemetry or "
       "raw_telemetry"},
  };
  for (const auto& row : cases) {
    const RawAnswer answer = get_answer(row.target);
    EXPECT_EQ(answer.status_line, "HTTP/1.0 400 Bad Request") << row.target;
    EXPECT_THAT(answer.header_names(),
                ElementsAre("Server", "Date", "Content-Type", "Access-Control-Allow-Origin"));
    EXPECT_EQ(answer.header("Content-Type"), "application/json");
    // The reason goes through the same JSON writer as the server's answers, so its quotes are
    // escaped alike.
    EXPECT_EQ(answer.body, "{\"error\": " + to_json_text(Json(row.reason)) + "}") << row.target;
    // Over WebSocket the handshake succeeds and the refusal comes as a close frame. Such a frame
    // has room for 123 bytes of reason, and the text is compared whole, so a reason added to the
    // table must fit in that.
    WebSocketClient ws(port, row.target);
    const WebSocketClient::Closed closed = ws.read_until_closed();
    EXPECT_EQ(closed.code, 1008) << row.target;
    EXPECT_EQ(closed.reason, row.reason) << row.target;
  }
  // Sound queries, as a browser's URLSearchParams encodes them.
  for (const char* target : {"/stream?", "/stream?hz=1", "/stream?hz=20&&", "/stream?fields=a+b",
                             "/stream?fields=telemetry%2Ctelemetry.speed&hz=07"}) {
    // Accepted here are an empty query, empty parts between "&", "+" for a space, a leading zero
    // in "hz", and a member named together with one of its own parts. Each client is a temporary
    // and closes before the next target is tried.
    EXPECT_EQ(SseClient(port, target).head().status_line, "HTTP/1.0 200 OK") << target;
  }
}

TEST_F(StreamTest, TheUpgradeIsCheckedBeforeBeastSeesIt) {
  // Each row breaks a single rule of the handshake: the HTTP version, the Host, the Connection
  // header, the key, and then the protocol version, first missing and then wrong. Only the wrong
  // version earns a 426.
  const struct {
    std::string request;
    std::string status_line;
  } cases[] = {
      {upgrade_request("/stream", "", "HTTP/1.0"), "HTTP/1.0 400 Bad Request"},
      {"GET /stream HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"GET /stream HTTP/1.1\r\nHost: rig\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"GET /stream HTTP/1.1\r\nHost: rig\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Key: short\r\nSec-WebSocket-Version: 13\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {upgrade_request("/stream"), "HTTP/1.0 400 Bad Request"},  // no version
      {upgrade_request("/stream", "Sec-WebSocket-Version: 8\r\n"), "HTTP/1.0 426 Upgrade Required"},
  };
  for (const auto& row : cases) {
    // A refused upgrade is an ordinary HTTP answer that ends with the connection, so it can be
    // read whole and its body parsed as JSON.
    const RawAnswer answer = split_answer(round_trip(port, row.request));
    EXPECT_EQ(answer.status_line, row.status_line) << row.request;
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "*") << row.request;
    EXPECT_TRUE(Json::parse(answer.body).contains("error")) << row.request;
    if (row.status_line.find("426") != std::string::npos) {
      // A 426 has to name the version the server does speak, so that the client can try again with
      // it.
      EXPECT_EQ(answer.header("Sec-WebSocket-Version"), "13");
    }
  }
  // A sound upgrade, from any origin: our 101, Server then Date first.
  RawClient client(port);
  client.send(upgrade_request("/stream?fields=is_connected",
                              "Sec-WebSocket-Version: 13\r\nOrigin: http://elsewhere.example\r\n"));
  const RawAnswer switched = split_answer(client.read_until("\r\n\r\n"));
  EXPECT_EQ(switched.status_line, "HTTP/1.1 101 Switching Protocols");
  EXPECT_THAT(switched.header_names(),
              ElementsAre("Server", "Date", "Upgrade", "Connection", "Sec-WebSocket-Accept"));
  EXPECT_EQ(switched.header("Server"), "QuorvantDaemon");
  // The value follows from the request's key alone: base64 of the SHA-1 of the key and a fixed
  // GUID. The key is RFC 6455's example, so the expected answer is a constant.
  EXPECT_EQ(switched.header("Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(StreamTest, AClientMessageUpTo1KiBIsIgnoredALargerOneCloses1009) {
  WebSocketClient ws(port, "/stream?fields=is_connected");
  ws.read();
  ws.send(std::string(1024, 'x'));
  // A message after the 1024 bytes shows that the stream is still open.
  EXPECT_EQ(ws.read(), R"({"seq": 0, "status": {"is_connected": false}})");
  // One byte past the bound. Together the two messages make 2 frames and 2049 bytes, within the
  // flood limits, so 1009 can only come from the size of this one.
  ws.send(std::string(1025, 'x'));
  EXPECT_EQ(ws.read_until_closed().code, 1009);
}

TEST_F(StreamTest, PastTheCapOfStreamsSseIsAskedToComeBackAndAWebSocketIsClosed1013) {
  // Held by pointer so that a single client can be closed later by dropping its element.
  std::vector<std::unique_ptr<SseClient>> open;
  // Each constructor waits for the stream's first block, so all three slots are taken before the
  // next request is made.
  for (int i = 0; i < 3; ++i) open.push_back(std::make_unique<SseClient>(port, "/stream"));
  // An EventSource gives up on any status but 200: the stream's own head,
  // a retry and one event that says why, then the close.
  const RawAnswer refused = get_answer("/stream?fields=is_connected");
  EXPECT_EQ(refused.status_line, "HTTP/1.0 200 OK");
  EXPECT_THAT(refused.header_names(), ElementsAre("Server", "Date", "Content-Type", "Cache-Control",
                                                  "Access-Control-Allow-Origin"));
  EXPECT_EQ(refused.header("Content-Type"), "text/event-stream");
  // The answer ends by itself, unlike an open stream, so get_answer() can read it to the close.
  // The retry is longer than the usual 1000 ms.
  EXPECT_EQ(refused.body,
            "retry: 3000\n\nevent: busy\ndata: {\"error\": \"too many streams are open\"}\n\n");
  // A malformed query is still a 400, full or not.
  EXPECT_EQ(get_answer("/stream?hz=0").status_line, "HTTP/1.0 400 Bad Request");
  // The handshake is completed even when the server is full. Only the close frame can carry the
  // code and the reason to the client.
  const WebSocketClient::Closed closed = WebSocketClient(port, "/stream").read_until_closed();
  EXPECT_EQ(closed.code, 1013);
  EXPECT_EQ(closed.reason, "too many streams are open");
  EXPECT_THAT(get_answer("/status").status_line, "HTTP/1.0 200 OK");  // polling goes on
  open.pop_back();  // a slot frees when its client goes
  // The server notices the closed connection on its own thread, so the slot is not free at once.
  // Tries about 100 times, 10 ms apart.
  for (int attempt = 0;; ++attempt) {
    if (stream_opens(port, "/stream?hz=1")) break;
    ASSERT_LT(attempt, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(StreamTest, OpeningAndClosingLogsNothingAndOtherAnswersStayAsTheyWere) {
  { SseClient(port, "/stream").next(); }
  { WebSocketClient(port, "/stream").read(); }
  // The path must match exactly: a slash or a letter more is another path. /status takes no query
  // either, and /stream answers only GET, apart from the general answers to HEAD and OPTIONS.
  EXPECT_EQ(get_answer("/stream/").status_line, "HTTP/1.0 404 Not Found");
  EXPECT_EQ(get_answer("/streams").status_line, "HTTP/1.0 404 Not Found");
  EXPECT_EQ(get_answer("/status?fields=a").status_line, "HTTP/1.0 404 Not Found");
  EXPECT_EQ(post("/stream", "{}").status_line, "HTTP/1.0 404 Not Found");
  EXPECT_EQ(split_answer(round_trip(port, "HEAD /stream HTTP/1.1\r\nHost: x\r\n\r\n")).status_line,
            "HTTP/1.0 501 Not Implemented");
  EXPECT_EQ(
      split_answer(round_trip(port, "OPTIONS /stream HTTP/1.1\r\nHost: x\r\n\r\n")).status_line,
      "HTTP/1.0 200 ok");
  // Holds for the opened streams and for all the refused requests above.
  EXPECT_EQ(log.lines().size(), 0u);
  EXPECT_EQ(reported_errors(), "");
}

// True once `holds` does, within 2 s: the server ends a stream on its own thread.
bool soon(const std::function<bool()>& holds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The condition is tried before the clock is looked at, so one that already holds returns
  // without a sleep. A timeout is only a false result, which the caller has to check.
  while (!holds()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(StreamTest, AClientThatSaysTooMuchIsClosed1008AndItsPingsAreAnsweredTillThen) {
  // The test's limits: 8 frames or 4 KiB in 10 s.
  const std::uint64_t flooded = metrics().stream_closes[StreamCloseReason::flooded].value();
  const struct {
    const char* name;
    void (*talk)(WebSocketClient&);
  } cases[] = {
      {"messages",
       [](WebSocketClient& ws) {
         // Nine frames of 2 bytes: one past the bound on frames and nowhere near the one on bytes.
         for (int i = 0; i < 9; ++i) ws.send("hi");
       }},
      {"bytes",
       [](WebSocketClient& ws) {
         // Four messages make 4000 bytes and pass, and the fifth reaches 5000, over 4096. Each
         // stays below 1 KiB, so none is closed with 1009 for its own size.
         for (int i = 0; i < 5; ++i) ws.send(std::string(1000, 'x'));
       }},
      {"pings and messages",
       [](WebSocketClient& ws) {
         // Neither kind passes 8 alone. Only if pings and messages share one count do 4 + 5 = 9 go
         // over.
         for (int i = 0; i < 4; ++i) ws.ping();
         for (int i = 0; i < 5; ++i) ws.send("hi");
       }},
  };
  for (const auto& c : cases) {
    WebSocketClient ws(port, "/stream?fields=is_connected");
    ws.read();
    c.talk(ws);
    const WebSocketClient::Closed closed = ws.read_until_closed();
    EXPECT_EQ(closed.code, 1008) << c.name;
    EXPECT_EQ(closed.reason, "the client sent too much") << c.name;
  }
  WebSocketClient pinging(port, "/stream?fields=is_connected");
  for (int i = 0; i < 8; ++i) pinging.ping();
  // Pongs are only seen while the client reads, so it reads heartbeats until all have come. With a
  // message at least every 100 ms, 50 reads take about 5 s at most, which keeps the ninth ping
  // within the same 10 s.
  for (int i = 0; i < 50 && pinging.pongs_seen() < 8; ++i) pinging.read();
  EXPECT_EQ(pinging.pongs_seen(), 8);  // each ping within the bound is answered
  pinging.ping();
  EXPECT_EQ(pinging.read_until_closed().code, 1008);
  // Four floods: the three rows of the table and the client that only pinged.
  EXPECT_TRUE(soon(
      [&] { return metrics().stream_closes[StreamCloseReason::flooded].value() == flooded + 4; }));
}

TEST_F(StreamTest, StreamsAreCountedByTransportWithTheirMessagesAndWhyTheyClosed) {
  Metrics& m = metrics();
  const auto& clients = m.stream_clients;
  const std::uint64_t sse_sent = m.stream_messages[StreamTransport::sse].value(),
                      ws_sent = m.stream_messages[StreamTransport::websocket].value(),
                      opened = m.http_requests(HttpPath::stream, HttpStatus::s200).value(),
                      upgraded = m.http_requests(HttpPath::stream, HttpStatus::s101).value(),
                      by_client = m.stream_closes[StreamCloseReason::client].value();
  // Streams of earlier tests may still be ending. The exact counts of open clients below would be
  // wrong with them, so the test does not go on without this.
  ASSERT_TRUE(soon([&] {
    return clients.at(0).value() == 0 && clients.at(1).value() == 0;
  }));  // the streams of the tests before have gone
  {
    // Reading a message from each client makes sure both streams are running before they are
    // counted. Both close at the end of this block.
    SseClient sse(port, "/stream");
    sse.next();
    WebSocketClient ws(port, "/stream");
    ws.read();
    EXPECT_EQ(clients.at(static_cast<std::size_t>(StreamTransport::sse)).value(), 1);
    EXPECT_EQ(clients.at(static_cast<std::size_t>(StreamTransport::websocket)).value(), 1);
  }
  // Both closes are put down to the client, whichever transport it used.
  EXPECT_TRUE(
      soon([&] { return m.stream_closes[StreamCloseReason::client].value() == by_client + 2; }));
  EXPECT_TRUE(soon([&] { return clients.at(0).value() == 0 && clients.at(1).value() == 0; }));
  // At least one each and not exactly one, since a heartbeat may add messages before the client
  // closes.
  EXPECT_GE(m.stream_messages[StreamTransport::sse].value() - sse_sent, 1u);
  EXPECT_GE(m.stream_messages[StreamTransport::websocket].value() - ws_sent, 1u);
  // An event stream counts as a 200 and an upgrade as a 101, each once per connection however many
  // messages follow.
  EXPECT_EQ(m.http_requests(HttpPath::stream, HttpStatus::s200).value() - opened, 1u);
  EXPECT_EQ(m.http_requests(HttpPath::stream, HttpStatus::s101).value() - upgraded, 1u);
}

// Short limits for clients that stop reading or answering.
class SlowStreamTest : public LocalApiTest {
 protected:
  SlowStreamTest() : LocalApiTest(slow_limits()) {}
  static LocalServerLimits slow_limits() {
    LocalServerLimits limits = short_limits();
    // The stalled client and the reader fill both slots, so a third stream can only open once one
    // of them has gone.
    limits.max_streams = 2;
    limits.stream_heartbeat = std::chrono::milliseconds(10);
    limits.stream_write_stall = std::chrono::milliseconds(300);
    limits.stream_ping_after = std::chrono::milliseconds(100);
    limits.stream_pong_time = std::chrono::milliseconds(200);
    // With little room in the socket, the server's writes to a client that does not read soon stop
    // getting through.
    limits.stream_send_buffer = 4 * 1024;
    return limits;
  }
};

TEST_F(SlowStreamTest, ANonReadingClientIsDroppedAfterTheStallAndTheOthersGoOn) {
  // A large document, so the stalled socket soon fills.
  snapshots.set_snapshot(make_snapshot(Json::object(), Json{{"Big", std::string(200000, 'x')}}));
  const std::uint64_t stalls = metrics().stream_closes[StreamCloseReason::stalled].value();
  RawClient stalled(port, 4 * 1024);
  stalled.send("GET /stream HTTP/1.1\r\nHost: rig\r\n\r\n");
  SseClient reader(port, "/stream?fields=is_connected");
  const auto start = std::chrono::steady_clock::now();
  // The reader hears every heartbeat meanwhile; once the stalled stream is
  // gone, its slot takes a new stream.
  for (;;) {
    EXPECT_EQ(reader.next(), R"({"seq": 1, "status": {"is_connected": false}})");
    // Used as the sign that the stalled stream has ended: while both slots are taken, the probe
    // gets the busy answer and the loop goes on.
    if (stream_opens(port, "/stream?hz=1")) break;
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // Exactly one: the reader was served throughout by the same server and must not count as
  // stalled.
  EXPECT_EQ(metrics().stream_closes[StreamCloseReason::stalled].value() - stalls, 1u);
}

TEST_F(SlowStreamTest, AWebSocketIsPingedWhenSilentAndDroppedWithoutAPong) {
  WebSocketClient answering(port, "/stream?fields=is_connected");
  std::atomic<bool> done{false};
  std::atomic<bool> failed{false};
  // Beast's client answers each ping while it reads.
  std::thread reader([&] {
    // A read on a closed stream throws. Leaving the thread with an exception would end the whole
    // test program, so it is caught and kept as a flag.
    try {
      while (!done) answering.read();
    } catch (const std::exception&) {
      failed = true;
    }
  });
  const std::uint64_t no_pongs = metrics().stream_closes[StreamCloseReason::no_pong].value();
  RawClient silent(port);
  silent.send(upgrade_request("/stream?fields=is_connected", "Sec-WebSocket-Version: 13\r\n"));
  silent.read_until("\r\n\r\n");
  const auto start = std::chrono::steady_clock::now();
  // The raw client takes in the messages but sends no pong, so it is the missing answer that ends
  // the stream and not a full buffer.
  const std::string rest = silent.read_to_close();  // never answers: closed
  // 100 ms of silence and 200 ms of waiting for the pong make 300 ms. The clock starts only after
  // the handshake has been read, hence the 50 ms of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  // 0x89 is the final-fragment bit with opcode 9, a ping. The text frames here start with 0x81 and
  // hold ASCII, so the byte does not come from them.
  EXPECT_NE(rest.find('\x89'), std::string::npos);  // a ping frame came
  // Heartbeats come every 10 ms, so the reader's read() returns soon, sees the flag and lets
  // join() finish.
  done = true;
  reader.join();
  EXPECT_FALSE(failed);  // the client that answers stays
  EXPECT_GE(answering.pings_seen(), 1);
  EXPECT_EQ(metrics().stream_closes[StreamCloseReason::no_pong].value() - no_pongs, 1u);
}

// A client that reads nothing although its system still takes in a little:
// small messages, a send buffer and a stall the test never fills or waits out.
class UnreadStreamTest : public LocalApiTest {
 protected:
  UnreadStreamTest() : LocalApiTest(unread_limits()) {}
  static LocalServerLimits unread_limits() {
    LocalServerLimits limits = short_limits();
    limits.stream_heartbeat = std::chrono::milliseconds(10);
    // Closes a stream whose client has taken nothing for this long, even though the server's
    // writes still succeed.
    limits.stream_unread_time = std::chrono::milliseconds(300);
    return limits;
  }
};

TEST_F(UnreadStreamTest, AnEventStreamWhoseClientTakesNothingIsClosedOneThatReadsStays) {
#ifdef _WIN32
  GTEST_SKIP() << "the window's end is not looked at on Windows (Wine gives no SIO_TCP_INFO)";
#endif
  const std::uint64_t stalled = metrics().stream_closes[StreamCloseReason::stalled].value();
  SseClient reader(port, "/stream?fields=is_connected");
  RawClient unread(port, 4 * 1024);
  // Asks for a stream and never reads it. The messages are tiny, so the system on the client's
  // side can go on accepting them for a while.
  unread.send("GET /stream?fields=is_connected HTTP/1.1\r\nHost: rig\r\n\r\n");
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> closed{false};
  // Watches the counter from a second thread, because this one has to go on reading. If it waited
  // here instead, `reader` would become a client that takes nothing as well.
  std::thread watch([&] {
    closed = soon(
        [&] { return metrics().stream_closes[StreamCloseReason::stalled].value() == stalled + 1; });
  });
  // The watch gives up after 2 s, before this loop's 3 s, so `closed` is settled either way by the
  // time of the join.
  while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    reader.next();
  }
  watch.join();
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(reader.next(), R"({"seq": 0, "status": {"is_connected": false}})");  // still open
  // Looked at again after the reader's last message: the close of the unread stream is still the
  // only one.
  EXPECT_EQ(metrics().stream_closes[StreamCloseReason::stalled].value(), stalled + 1);
}

}  // namespace
