// A request that came whole with its connection is answered at once; every
// other one is left to a connection, with what was read and what was sent.
// Run on a socket pair, so that what has arrived is exactly what the test sent.
#ifndef _WIN32

#include "local_api/wire/quick_answer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "local_api/request_handler.h"
#include "local_api/wire/connection_registry.h"
#include "local_api_world.h"
#include "platform/posix/file_descriptor.h"
#include "raw_client.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;
using namespace quorvant::testing;

namespace {

using ::testing::HasSubstr;
using Left = QuickAnswerOutcome::Left;

// The server's end of a connection, with the server's context, and the client's.
struct QuickAnswerRig : LocalApiWorld {
  QuickAnswerRig() {
    // Both ends are non-blocking. A read with nothing waiting returns -1 instead of hanging, and a
    // send into a full buffer stops short.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0)
      throw std::runtime_error("socketpair");
    server_end = platform::FileDescriptor(ends[0]);
    client_end = platform::FileDescriptor(ends[1]);
  }

  QuickAnswerOutcome try_with(std::string_view request) {
    // An empty request sends nothing, which stands for a client that has connected but not written
    // yet.
    if (!request.empty()) ::send(client_end.get(), request.data(), request.size(), MSG_NOSIGNAL);
    return try_quick_answer(server_end.get(), client, context);
  }

  // What the server end has sent so far.
  std::string sent_to_client() {
    std::string got;
    char buffer[64 * 1024];
    // Reads until the socket is empty or closed. The bytes are consumed, so a second call returns
    // only what was sent since.
    for (ssize_t n; (n = ::recv(client_end.get(), buffer, sizeof buffer, 0)) > 0;)
      got.append(buffer, n);
    return got;
  }

  LocalServerLimits limits;
  DaemonHTTPRequestHandler handler{services()};
  ConnectionRegistry registry{limits};
  boost::asio::io_context io;
  LingeringCloses lingering{io, limits};
  ServerContext context{handler, limits, clock, errors, registry, lingering};
  const boost::asio::ip::tcp::endpoint client{boost::asio::ip::make_address("127.0.0.1"), 5000};
  platform::FileDescriptor server_end;
  platform::FileDescriptor client_end;
};

class QuickAnswerTest : public ::testing::Test, protected QuickAnswerRig {};

TEST_F(QuickAnswerTest, AWholeRequestWithoutBodyIsAnsweredAndHalfClosed) {
  const QuickAnswerOutcome outcome = try_with("GET /status HTTP/1.1\r\nHost: rig\r\n\r\n");
  EXPECT_EQ(outcome.left, Left::lingering);  // left open for its lingering close
  const RawAnswer answer = split_answer(sent_to_client());
  EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK");
  EXPECT_TRUE(Json::accept(answer.body));
  char byte;
  EXPECT_EQ(::recv(client_end.get(), &byte, 1, 0), 0);  // the end of the answer
}

TEST_F(QuickAnswerTest, AnythingElseIsLeftToTheConnectionWithWhatWasRead) {
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"nothing arrived yet", ""},
      {"a head cut short", "GET /sta"},
      {"a body to read", "POST /command HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"},
      {"a length on a GET, drained after the answer",
       "GET /status HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"},
      {"a length that is no number", "GET /status HTTP/1.1\r\nContent-Length: x\r\n\r\n"},
      {"a head the parser refuses", "GET /status HTTP/9.9\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own pair, or bytes from one request could be read with the next.
    QuickAnswerRig fresh;
    const QuickAnswerOutcome outcome = fresh.try_with(c.request);
    EXPECT_EQ(outcome.left, Left::reading);
    // Bytes taken from the socket cannot be read again, so the connection can go on only if it is
    // handed every one of them.
    EXPECT_EQ(outcome.received, c.request);
    EXPECT_EQ(fresh.sent_to_client(), "");
  }
}

TEST_F(QuickAnswerTest, AnAnswerTooBigForOneSendIsLeftWithWhatWentOut) {
  // 8 << 20 is 8,388,608 characters, meant to be more than the socket takes while the client reads
  // nothing, so the send stops partway.
  snapshots.set_snapshot(Snapshot{
      std::make_shared<const Json>(Json::object()),
      std::make_shared<const JsonRawVariableMap>(Json{{"Padding", std::string(8 << 20, 'x')}})});
  const QuickAnswerOutcome outcome = try_with("GET /status HTTP/1.1\r\n\r\n");
  ASSERT_EQ(outcome.left, Left::writing);
  EXPECT_GT(outcome.sent, 0u);
  EXPECT_LT(outcome.sent, outcome.answer.size());
  std::string whole;
  // The answer is held in parts, but sent counts bytes from the start of the whole. Joining the
  // parts lets its first sent bytes be compared with what the client got.
  outcome.answer.for_each_part([&whole](std::string_view part) { whole += part; });
  EXPECT_EQ(sent_to_client(), whole.substr(0, outcome.sent));
}

TEST_F(QuickAnswerTest, ABodyThatCannotBeBuiltLeavesTheHeadAloneAndIsReportedWithTheClient) {
  home.write(kProductionFile, "RIG_ID=\"\xFF\"\n");  // not UTF-8: load_env fails
  const QuickAnswerOutcome outcome = try_with("GET /status HTTP/1.1\r\n\r\n");
  EXPECT_EQ(outcome.left, Left::lingering);
  const RawAnswer answer = split_answer(sent_to_client());
  EXPECT_EQ(answer.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(answer.body, "");
  EXPECT_THAT(errors.str(), HasSubstr("request from 127.0.0.1:5000 failed"));
}

}  // namespace

#endif
