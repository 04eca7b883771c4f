// The bytes on the wire: status lines, header order, the close, and the
// answers of the HTTP layer itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "local_api_fixture.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The first two headers of every answer; the fake clock stands at 1.7e9.
const std::string kStandardHeaders =
    "Server: QuorvantDaemon\r\nDate: Tue, 14 Nov 2023 22:13:20 GMT\r\n";

TEST_F(LocalApiTest, StatusAnswersHttp10WithJsonHeadersAndNoContentLength) {
  // An HTTP/1.1 client that asks to keep the connection still gets HTTP/1.0
  // and a close after the document.
  const RawAnswer answer = split_answer(
      round_trip(port, "GET /status HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n"));
  EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK");
  // ElementsAre wants exactly these names in this order, so it also proves that no Content-Length
  // is sent; the client finds the end of the document by the close.
  EXPECT_THAT(answer.header_names(),
              ElementsAre("Server", "Date", "Content-Type", "Access-Control-Allow-Origin"));
  EXPECT_EQ(answer.header("Date"), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(answer.header("Content-Type"), "application/json");
  EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(answer.body.front(), '{');
  EXPECT_EQ(answer.body.back(), '}');
}

TEST_F(LocalApiTest, DateFollowsTheClock) {
  // The fraction is cut off, not rounded: 784111777.9 still gives second 37, not 38.
  clock.set_now(784111777.9);
  EXPECT_EQ(get_answer("/status").header("Date"), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST_F(LocalApiTest, OptionsOnAnyPathAnswersThePreflight) {
  for (const char* target : {"/status", "/command", "/anything?x=1", "*"}) {
    const std::string answer =
        round_trip(port, std::string("OPTIONS ") + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.0 200 ok\r\n" + kStandardHeaders +
                          "Access-Control-Allow-Origin: *\r\n"
                          "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                          "Access-Control-Allow-Headers: X-Requested-With, Content-type\r\n\r\n")
        << target;
  }
}

TEST_F(LocalApiTest, OtherPathsAnswerBare404) {
  const std::string not_found = "HTTP/1.0 404 Not Found\r\n" + kStandardHeaders + "\r\n";
  // The path has to match exactly: a query, a trailing slash or other letter case all miss.
  // "/command" is here because it exists for POST only.
  for (const char* target : {"/status?x=1", "/status/", "/", "/STATUS", "/command"}) {
    EXPECT_EQ(get(target), not_found) << target;
  }
  // POST elsewhere: the body is not read, and the answer is the same.
  for (const char* target : {"/status", "/command/", "/setup?x", "/other"}) {
    EXPECT_EQ(round_trip(port, request_with_body("POST", target, R"({"command": "reset_car"})")),
              not_found)
        << target;
  }
  // The bodies above hold a valid command, so a count of zero shows that none of them was acted
  // on.
  EXPECT_EQ(workers.spawned(), 0);
}

TEST_F(LocalApiTest, OtherMethodsAnswer501WithAShortPage) {
  // Method names are case-sensitive, so "get" is as unknown as "BREW".
  for (const char* method : {"PUT", "DELETE", "PATCH", "get", "BREW"}) {
    const RawAnswer answer = split_answer(
        round_trip(port, std::string(method) + " /status HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(answer.status_line, "HTTP/1.0 501 Not Implemented") << method;
    EXPECT_THAT(answer.header_names(),
                ElementsAre("Server", "Date", "Connection", "Content-Type", "Content-Length"));
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body.size()));
    EXPECT_THAT(answer.body, HasSubstr("501 Not Implemented"));
  }
  // HEAD gets the same answer without its page, as HEAD answers go.
  const RawAnswer head = split_answer(round_trip(port, "HEAD /status HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(head.status_line, "HTTP/1.0 501 Not Implemented");
  EXPECT_EQ(head.body, "");
  EXPECT_NE(head.header("Content-Length"), "0");
}

TEST_F(LocalApiTest, UnparsableRequestsAreRefusedWithAPage) {
  const std::string many_headers = [] {
    std::string request = "GET /status HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i) request += "X-Field-" + std::to_string(i) + ": v\r\n";
    return request + "\r\n";
  }();
  const struct {
    std::string request;
    std::string status_line;
  } cases[] = {
      {"GARBAGE\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"GET /status HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"GET /status HTTP/9\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"GET /status HTTP/2.0\r\n\r\n", "HTTP/1.0 505 HTTP Version Not Supported"},
      {"GET /status HTTP/1.1\r\nX-Long: " + std::string(70 * 1024, 'a') + "\r\n\r\n",
       "HTTP/1.0 431 Request Header Fields Too Large"},
      {many_headers, "HTTP/1.0 431 Request Header Fields Too Large"},
      // Line ends without their CR, however the request is cut.
      {"GET /status HTTP/1.0\nHost: x\n\n", "HTTP/1.0 400 Bad Request"},
      {"POST /command HTTP/1.1\nContent-Length: 2\n\n{}", "HTTP/1.0 400 Bad Request"},
      {"GET /status HTTP/1.1\r\nHost: x\nAccept: */*\n\n", "HTTP/1.0 400 Bad Request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 40));
    const std::string whole = round_trip(port, c.request);
    const RawAnswer answer = split_answer(whole);
    EXPECT_EQ(answer.status_line, c.status_line);
    EXPECT_EQ(answer.header("Content-Type"), "text/html;charset=utf-8");
    EXPECT_THAT(answer.body, HasSubstr("<html>"));
    for (const Cut cut : kEveryCut) {
      EXPECT_EQ(round_trip(port, c.request, cut), whole) << cut_name(cut);
    }
  }
  EXPECT_EQ(workers.spawned(), 0);
}

TEST_F(LocalApiTest, MalformedContentLengthClosesWithoutAnswerAndIsReported) {
  for (const std::string lengths :
       {"-5", "abc", "5x", "1.5", "", "- 24", "+-24", "24, 24", "24,24", "24,",
        // Two lengths that differ; the body has 24 bytes.
        "24\r\nContent-Length: 25", "+24\r\nContent-Length: 25"}) {
    for (const char* target : {"/command", "/setup"}) {
      const std::string request = std::string("POST ") + target +
                                  " HTTP/1.1\r\nContent-Length: " + lengths +
                                  "\r\n\r\n{\"command\": \"reset_car\"}";
      for (const Cut cut : kEveryCut) {
        EXPECT_EQ(round_trip(port, request, cut), "")
            << lengths << " " << target << " " << cut_name(cut);
      }
    }
  }
  EXPECT_EQ(workers.spawned(), 0);
  EXPECT_THAT(log.lines(), IsEmpty());
  const std::string reports = reported_errors();
  EXPECT_THAT(reports, HasSubstr("request from 127.0.0.1:"));
  EXPECT_THAT(reports, HasSubstr("Content-Length"));
}

// One decimal integer, with white space around it and a sign allowed; digits
// past 64 bits are a length over the cap.
TEST_F(LocalApiTest, AContentLengthIsOneDecimalInteger) {
  const std::string body = R"({"command": "reset_car"})";  // 24 bytes
  const struct {
    std::string lengths;
    std::string status_line;
    int commands;
  } cases[] = {
      {"24", "HTTP/1.0 200 OK", 1},
      {"+24", "HTTP/1.0 200 OK", 1},
      {" \t+0024 \t", "HTTP/1.0 200 OK", 1},
      {"24\r\nContent-Length: +24", "HTTP/1.0 200 OK", 1},
      {"024\r\nContent-Length: 24", "HTTP/1.0 200 OK", 1},
      {"-0", "HTTP/1.0 500 Internal Server Error", 0},  // an empty body
      {"18446744073709551615", "HTTP/1.0 413 Payload Too Large", 0},
      {"18446744073709551616", "HTTP/1.0 413 Payload Too Large", 0},
      {"+99999999999999999999999999999999", "HTTP/1.0 413 Payload Too Large", 0},
  };
  for (const auto& c : cases) {
    for (const Cut cut : kEveryCut) {
      SCOPED_TRACE(c.lengths + " " + cut_name(cut));
      const std::string request =
          "POST /command HTTP/1.1\r\nContent-Length: " + c.lengths + "\r\n\r\n" + body;
      const int before = workers.spawned();
      EXPECT_EQ(split_answer(round_trip(port, request, cut)).status_line, c.status_line);
      EXPECT_EQ(workers.spawned() - before, c.commands);
    }
  }
  // Where no body is read, the length changes nothing.
  EXPECT_EQ(split_answer(round_trip(port,
                                    "GET /status HTTP/1.1\r\nContent-Length: "
                                    "99999999999999999999999\r\n\r\n"))
                .status_line,
            "HTTP/1.0 200 OK");
  EXPECT_EQ(reported_errors(), "");
}

TEST_F(LocalApiTest, NoAccessLog) {
  get("/status");
  get("/nowhere");
  round_trip(port, "OPTIONS / HTTP/1.1\r\n\r\n");
  round_trip(port, "PUT / HTTP/1.1\r\n\r\n");
  round_trip(port, "GARBAGE\r\n\r\n");
  EXPECT_THAT(log.lines(), IsEmpty());
  // The refused requests above, 404, 501 and 400, are ordinary answers and must not show up as
  // errors either.
  EXPECT_EQ(reported_errors(), "");
}

TEST_F(LocalApiTest, ASilentClientIsClosedWithoutAnswerAndDoesNotStopTheNext) {
  RawClient silent(port);
  RawClient half_head(port);
  half_head.send("GET /status HTTP/1.1\r\nHost:");
  const RawAnswer next = get_answer("/status");
  EXPECT_EQ(next.status_line, "HTTP/1.0 200 OK");
  // The server's own time limit has to close these two before the client's 5 s receive timeout, or
  // read_to_close would throw.
  EXPECT_EQ(silent.read_to_close(), "");
  EXPECT_EQ(half_head.read_to_close(), "");
}

TEST_F(LocalApiTest, ASlowBodyIsAnswered408AndStartsNothing) {
  RawClient slow(port);
  // Announces 40 bytes and sends 11, so the server is left waiting for the rest. As the head is
  // complete, the client is told 408 when time runs out, unlike a client whose head never arrives.
  slow.send("POST /command HTTP/1.1\r\nContent-Length: 40\r\n\r\n{\"command\":");
  EXPECT_EQ(get_answer("/status").status_line, "HTTP/1.0 200 OK");
  const RawAnswer timed_out = split_answer(slow.read_to_close());
  EXPECT_EQ(timed_out.status_line, "HTTP/1.0 408 Request Timeout");
  EXPECT_EQ(timed_out.header("Content-Type"), "text/html;charset=utf-8");
  EXPECT_EQ(workers.spawned(), 0);
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(LocalApiTest, AnOverLongBodyIsAnswered413UnreadAndDoesNotStopTheNext) {
  const std::string body =
      R"({"command": "reset_car", "pad": ")" + std::string(70 * 1024, 'x') + "\"}";
  RawClient big(port);
  big.send(request_with_body("POST", "/command", body));  // sent whole, connection left open
  // This read also checks how the server closes: a reset caused by the unread body could make recv
  // fail and throw before the 413 is seen.
  const RawAnswer refused = split_answer(big.read_to_close());
  EXPECT_EQ(refused.status_line, "HTTP/1.0 413 Payload Too Large");
  EXPECT_EQ(get_answer("/status").status_line, "HTTP/1.0 200 OK");

  // A client that announces a huge body and keeps sending it.
  RawClient endless(port);
  endless.send("POST /setup HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n");
  // Sends from its own thread, because send can block once the buffers fill, and the main thread
  // must meanwhile show that others are served. The 200 blocks make about 13 MB, well short of the
  // announced 100 MB, so the body never completes.
  std::thread sender([&endless] {
    // An exception leaving a thread function ends the process, so the failed send has to be caught
    // in here.
    try {
      for (int i = 0; i < 200; ++i) endless.send(std::string(64 * 1024, ' '));
    } catch (const std::exception&) {
      // the server closed: expected
    }
  });
  EXPECT_EQ(get_answer("/status").status_line, "HTTP/1.0 200 OK");
  sender.join();
  EXPECT_EQ(workers.spawned(), 0);
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(LocalApiTest, ABodyOfExactlyTheCapIsRead) {
  std::string body = R"({"command": "reset_car"})";
  // Pads with spaces to exactly 65536 bytes. JSON allows trailing whitespace, so the command stays
  // valid and only the length is put to the test.
  body.resize(64 * 1024, ' ');
  EXPECT_EQ(post("/command", body).status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(workers.spawned(), 1);
}

TEST_F(LocalApiTest, AClientThatClosesEarlyLeavesWhatArrivedAsTheBody) {
  RawClient client(port);
  client.send("POST /command HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"command\": \"reset_car\"}");
  // Only 24 of the 100 announced bytes were sent. Closing the sending side tells the server that
  // no more will come, while the answer can still be read.
  client.close_sending();
  EXPECT_EQ(split_answer(client.read_to_close()).body, R"({"success": true})");
  // The command is handed to a worker, so this has to run before the check on what was executed.
  workers.run_all();
  ASSERT_EQ(commands.executed().size(), 1u);
  EXPECT_EQ(commands.executed()[0].first, "reset_car");
}

// What a client sends after its request is read and discarded after the
// answer, so that closing with unread bytes does not reset the connection
// (which throws away what is still on its way) before the client has it all.
TEST_F(LocalApiTest, BytesAfterTheRequestAreNotReadAndDoNotCutTheAnswer) {
  const std::string padding(16 * 1024, 'p');
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"a body on a GET", "GET /status HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde"},
      {"a body on a GET without its length", "GET /status HTTP/1.1\r\n\r\n" + padding},
      {"a second request",
       "GET /status HTTP/1.1\r\n\r\nGET /status HTTP/1.1\r\nX-Pad: " + padding + "\r\n\r\n"},
  };
  // A document of about 8 MB for a client that takes in 4 KB at a time: most
  // of it is still on its way when the server is done writing.
  const std::string large(8 << 20, 'x');
  snapshots.set_snapshot(
      Snapshot{std::make_shared<const Json>(Json::object()),
               std::make_shared<const JsonRawVariableMap>(Json{{"Padding", large}})});
  for (const auto& c : cases) {
    for (const Cut cut : kEveryCut) {
      SCOPED_TRACE(std::string(c.what) + ", " + cut_name(cut));
      RawClient client(port, 4096);
      client.send(c.request, cut);
      std::string raw;
      try {
        raw = client.read_to_close();
      } catch (const std::runtime_error& reset) {
        ADD_FAILURE() << reset.what();
        continue;
      }
      const RawAnswer answer = split_answer(raw);
      EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK");
      ASSERT_TRUE(Json::accept(answer.body));
      EXPECT_EQ(Json::parse(answer.body)["raw_telemetry"]["Padding"], large);
    }
  }
}

TEST_F(LocalApiTest, ConcurrentPollersAreEachServedAWholeDocument) {
  std::vector<std::thread> pollers;
  // Atomic because four threads add to it. Each thread only counts its good answers, and the one
  // check follows the joins: 4 pollers times 5 requests make 20.
  std::atomic<int> whole{0};
  for (int p = 0; p < 4; ++p) {
    pollers.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        const RawAnswer answer = split_answer(get("/status"));
        if (answer.status_line == "HTTP/1.0 200 OK" && Json::accept(answer.body)) ++whole;
      }
    });
  }
  for (auto& poller : pollers) poller.join();
  EXPECT_EQ(whole, 20);
}

}  // namespace
