// Clients that are slow, silent or never read hold back nobody else; the cap
// on open connections; routing on the head before the Content-Length.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "local_api_fixture.h"
#include "websocket_client.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::string_view kGetStatus = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

using Clients = std::vector<std::unique_ptr<RawClient>>;

// Opens `count` clients a few at a time: once the server has answered a
// request that came after them, it has taken them all from its backlog of 5.
// An overflowing backlog would only delay a connect by the system's retry (a
// second), but many of those make a slow test.
Clients open_clients(unsigned short port, int count, int receive_buffer = 0) {
  Clients clients;
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<RawClient>(port, receive_buffer));
    if (i % 4 == 3 || i + 1 == count) round_trip(port, "OPTIONS * HTTP/1.0\r\n\r\n");
  }
  return clients;
}

// A server whose time limits no test waits out: a client held back by
// another fails its read (5 s) long before any limit would free it.
class PatientServerTest : public LocalApiTest {
 protected:
  PatientServerTest() : LocalApiTest(patient_limits(512)) {}

  // A document of about 8 MB: more than the system takes in for a client
  // that never reads, so the server's write to it stays unfinished.
  void store_a_large_document() {
    snapshots.set_snapshot(Snapshot{
        std::make_shared<const Json>(Json::object()),
        std::make_shared<const JsonRawVariableMap>(Json{{"Padding", std::string(8 << 20, 'x')}})});
  }
};

TEST_F(PatientServerTest, AWholeRequestIsAnsweredWhileOthersStallOrIdle) {
  store_a_large_document();
  Clients slow = open_clients(port, 10);
  for (const char byte : std::string_view("GET /sta")) {
    for (auto& client : slow) client->send(std::string(1, byte));
  }
  Clients non_readers = open_clients(port, 10, 4096);
  for (auto& client : non_readers) client->send(kGetStatus);
  const Clients idle = open_clients(port, 150);

  const RawAnswer answer = get_answer("/status");
  EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK");
  EXPECT_TRUE(Json::accept(answer.body));

  // The slow ones are still served once they are done.
  slow.front()->send("tus HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(Json::accept(split_answer(slow.front()->read_to_close()).body));
}

// An answer still on its way keeps the document it was built from, while
// later requests are served from newer snapshots.
TEST_F(PatientServerTest, AnAnswerOnItsWayKeepsItsDocumentWhileNewerOnesAreServed) {
  store_a_large_document();
  RawClient stalled(port, 4096);
  stalled.send(kGetStatus);
  EXPECT_THAT(get_answer("/status").body, HasSubstr(R"("Padding": ")"));

  snapshots.set_snapshot(Snapshot{std::make_shared<const Json>(Json{{"Speed", 2.5}}),
                                  std::make_shared<const JsonRawVariableMap>(Json{{"Gear", 3}})});
  EXPECT_THAT(get_answer("/status").body,
              HasSubstr(R"("telemetry": {"Speed": 2.5}, "raw_telemetry": {"Gear": 3}, )"));

  const std::string body = split_answer(stalled.read_to_close()).body;
  ASSERT_TRUE(Json::accept(body));
  EXPECT_EQ(Json::parse(body)["raw_telemetry"]["Padding"], std::string(8 << 20, 'x'));
}

TEST_F(PatientServerTest, StopEndsRunWhateverTheClientsAreDoing) {
  store_a_large_document();
  RawClient slow_head(port);
  slow_head.send("GET /st");
  RawClient slow_body(port);
  slow_body.send("POST /command HTTP/1.1\r\nContent-Length: 40\r\n\r\n{");
  RawClient non_reader(port, 4096);
  non_reader.send(kGetStatus);
  const Clients idle = open_clients(port, 20);
  EXPECT_EQ(get_answer("/status").status_line, "HTTP/1.0 200 OK");
  stop_server();  // returns: the test would hang otherwise
  EXPECT_EQ(workers.spawned(), 0);
}

// An answered client that never closes is closed after the linger time
// (100 ms here); until then what it sends is read and thrown away, after
// that it meets a reset.
TEST_F(LocalApiTest, AnAnsweredClientThatNeverClosesIsClosedAfterTheLingerTime) {
  RawClient client(port);
  client.send(kGetStatus);
  EXPECT_EQ(split_answer(client.read_to_close()).status_line, "HTTP/1.0 200 OK");
  // A reset shows in the send after the one it answers.
  client.send("still sending");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NO_THROW(client.send("and sending"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  client.send("too late");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THROW(client.send("again"), std::runtime_error);
}

class CappedServerTest : public LocalApiTest {
 protected:
  CappedServerTest() : LocalApiTest(patient_limits(3)) {}
};

TEST_F(CappedServerTest, PastTheCapTheOldestConnectionStillSendingItsRequestIsClosed) {
  // A stream's request is whole, so the cap spares it although it is the oldest.
  RawClient streaming(port);
  streaming.send("GET /stream?fields=is_connected HTTP/1.1\r\nHost: rig\r\n\r\n");
  EXPECT_THAT(streaming.read_until("\n\n"), HasSubstr("200 OK"));
  // Its head is in, its body is not: it goes first.
  RawClient posting(port);
  posting.send("POST /command HTTP/1.1\r\nContent-Length: 24\r\n\r\n{\"command\": ");
  EXPECT_EQ(get_answer("/status").status_line, "HTTP/1.0 200 OK");  // the head has been read
  RawClient silent(port);
  RawClient newcomer(port);  // the fourth: one must go
  EXPECT_EQ(posting.read_to_close(), "");
  RawClient next(port);  // then the oldest without its head
  EXPECT_EQ(silent.read_to_close(), "");

  for (RawClient* client : {&newcomer, &next}) {
    client->send(kGetStatus);
    EXPECT_EQ(split_answer(client->read_to_close()).status_line, "HTTP/1.0 200 OK");
  }
  EXPECT_THAT(streaming.read_until("\n\n"), HasSubstr("data: "));  // still streaming
  EXPECT_EQ(reported_errors(), "");
}

// One address may hold a quarter of the connections and a few streams; the
// loopback address is held to the caps alone unless the limits say otherwise.
class PerAddressTest : public LocalApiTest, public ::testing::WithParamInterface<bool> {
 protected:
  PerAddressTest() : LocalApiTest(limits(GetParam())) {}
  static local_api::LocalServerLimits limits(bool exempt_loopback) {
    local_api::LocalServerLimits limits = patient_limits(8);
    limits.max_connections_per_address = 4;
    limits.max_streams = 4;
    limits.max_streams_per_address = 2;
    limits.exempt_loopback = exempt_loopback;
    limits.stream_heartbeat = std::chrono::milliseconds(20);
    return limits;
  }
};

std::string open_event_stream(RawClient& client) {
  client.send("GET /stream?fields=is_connected HTTP/1.1\r\nHost: rig\r\n\r\n");
  return client.read_until("\n\n") + client.read_until("\n\n");
}

TEST_P(PerAddressTest, PastItsStreamsAnAddressIsTurnedAwayAsPastTheCap) {
  const bool exempt = GetParam();
  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < 2; ++i) {
    streams.push_back(std::make_unique<RawClient>(port));
    EXPECT_THAT(open_event_stream(*streams.back()), HasSubstr("data: {\"seq\""));
  }
  RawClient third(port);
  const std::string answer = open_event_stream(third);
  if (exempt) {
    EXPECT_THAT(answer, HasSubstr("data: {\"seq\""));
  } else {
    EXPECT_THAT(answer, HasSubstr("200 OK"));
    EXPECT_THAT(answer, HasSubstr("event: busy\ndata: {\"error\": "
                                  "\"too many streams are open from this address\"}"));
    const WebSocketClient::Closed closed =
        WebSocketClient(port, "/stream?fields=is_connected").read_until_closed();
    EXPECT_EQ(closed.code, 1013);
    EXPECT_EQ(closed.reason, "too many streams are open from this address");
    streams.pop_back();  // a slot of the address frees when its client goes
    bool opened = false;
    for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
      RawClient again(port);
      opened = open_event_stream(again).find("data: {\"seq\"") != std::string::npos;
      if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(opened);
  }
}

TEST_P(PerAddressTest, PastItsConnectionsAnAddressLosesItsOldestStillSendingARequest) {
  const bool exempt = GetParam();
  RawClient streaming(port);
  open_event_stream(streaming);
  RawClient trickling(port);
  trickling.send("POST /command HTTP/1.1\r\nContent-Length: 24\r\n\r\n{\"command\": ");
  EXPECT_EQ(get_answer("/status").status_line, "HTTP/1.0 200 OK");  // the head has been read
  RawClient silent(port);
  RawClient idle(port);
  RawClient newcomer(port);  // the address's fifth
  if (exempt) {
    trickling.send("\"reset_car\"}");
    EXPECT_EQ(split_answer(trickling.read_to_close()).body, R"({"success": true})");
  } else {
    EXPECT_EQ(trickling.read_to_close(), "");
  }
  for (RawClient* client : {&silent, &idle, &newcomer}) {
    client->send(kGetStatus);
    EXPECT_EQ(split_answer(client->read_to_close()).status_line, "HTTP/1.0 200 OK");
  }
  EXPECT_THAT(streaming.read_until("\n\n"), HasSubstr("data: "));  // never the stream's
  EXPECT_EQ(reported_errors(), "");
}

INSTANTIATE_TEST_SUITE_P(LoopbackHeld, PerAddressTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(LoopbackExempt, PerAddressTest, ::testing::Values(true));

// Only POST "/command" and "/setup" use the Content-Length; every other
// request is routed on its method and path and answered as usual.
TEST_F(LocalApiTest, AMalformedContentLengthMattersOnlyWhereABodyCouldBeRead) {
  const std::string preflight =
      "HTTP/1.0 200 ok\r\nServer: QuorvantDaemon\r\nDate: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Access-Control-Allow-Headers: X-Requested-With, Content-type\r\n\r\n";
  const std::string not_found =
      "HTTP/1.0 404 Not Found\r\nServer: QuorvantDaemon\r\nDate: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
      "\r\n";
  for (const char* length : {"-5", "abc", "1.5", ""}) {
    const std::string field = std::string("Content-Length: ") + length + "\r\n";
    const RawAnswer status =
        split_answer(round_trip(port, "GET /status HTTP/1.1\r\n" + field + "Host: x\r\n\r\nabc"));
    EXPECT_EQ(status.status_line, "HTTP/1.0 200 OK") << length;
    EXPECT_TRUE(Json::accept(status.body)) << length;
    EXPECT_EQ(round_trip(port, "OPTIONS /command HTTP/1.1\r\n" + field + "\r\n"), preflight)
        << length;
    for (const char* other : {"/other", "/status"}) {
      EXPECT_EQ(round_trip(port, std::string("POST ") + other + " HTTP/1.1\r\n" + field + "\r\n{}"),
                not_found)
          << length << " " << other;
    }
    EXPECT_EQ(
        split_answer(round_trip(port, "PUT /status HTTP/1.1\r\n" + field + "\r\n")).status_line,
        "HTTP/1.0 501 Not Implemented")
        << length;
  }
  EXPECT_EQ(workers.spawned(), 0);
  EXPECT_THAT(log.lines(), IsEmpty());
  EXPECT_EQ(reported_errors(), "");
}

TEST_F(LocalApiTest, AMalformedContentLengthOnSetupIsReportedWithTheClient) {
  EXPECT_EQ(round_trip(port, "POST /setup HTTP/1.1\r\nContent-Length: x\r\n\r\n{}"), "");
  EXPECT_THAT(reported_errors(), HasSubstr("request from 127.0.0.1:"));
}

}  // namespace
