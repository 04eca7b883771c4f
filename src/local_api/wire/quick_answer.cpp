/*
 * Serves a newly accepted connection straight from its descriptor: what has arrived goes through
 * HeadParser to the handler, and the answer's parts go out in one gathered send. Each return tells
 * in `left` how far it got, so the caller can carry on from there.
 */
#ifndef _WIN32

#include "local_api/wire/quick_answer.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <exception>
#include <vector>

#include "local_api/stream/stream_query.h"
#include "local_api/wire/head_parser.h"
#include "local_api/wire/http_date.h"

namespace quorvant::local_api {

namespace {

// What has arrived, without waiting; empty when nothing has, or on a failure,
// which the connection's own read meets again.
std::string read_arrived(int socket) {
  std::string received(kHeadChunk, '\0');
  const ssize_t got = ::recv(socket, received.data(), received.size(), 0);
  received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return received;
}

// Sends what the socket takes now of `answer`, in one call; the count sent.
std::size_t send_now(int socket, const AnswerBytes& answer) {
  std::vector<iovec> parts;
  answer.for_each_part([&parts](std::string_view part) {
    parts.push_back(iovec{const_cast<char*>(part.data()), part.size()});
  });
  msghdr message{};
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  // MSG_NOSIGNAL makes a connection the client has closed an error here instead of a SIGPIPE; a
  // failure counts as 0 bytes sent.
  const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

}  // namespace

QuickAnswerOutcome try_quick_answer(int socket, const boost::asio::ip::tcp::endpoint& client,
                                    const ServerContext& context) {
  QuickAnswerOutcome outcome;
  outcome.received = read_arrived(socket);
  if (outcome.received.empty()) return outcome;
  // parse() erases what it uses, while `received` must keep every byte for whoever reads on.
  std::string unparsed = outcome.received;
  HeadParser parser(context.limits);
  // Refused heads and unreadable lengths also go on as `reading`, unanswered here.
  if (parser.parse(unparsed) != HeadParser::Outcome::complete) return outcome;
  const RequestHead head = parser.head();
  if (head.content_length != 0 || context.handler.reads_body(head)) return outcome;
  if (head.method == "GET" && is_stream_target(head.target)) return outcome;  // a stream's own

  // From here the request counts as handled: after an exception it must not go on as `reading` and
  // reach the handler a second time.
  outcome.left = QuickAnswerOutcome::Left::nothing;
  Answer answer;
  try {
    answer = context.handler.handle(head, {});
  } catch (const std::exception& failure) {
    report_request_failure(context.errors, client, failure.what());
    return outcome;
  }
  outcome.answer =
      answer_bytes(std::move(answer), http_date(context.clock.now()), context.errors, client);
  outcome.sent = send_now(socket, outcome.answer);
  // A send that took nothing, on a full buffer or an error, also lands here, with `sent` 0 and the
  // whole answer still to write.
  if (outcome.sent < outcome.answer.size()) {
    outcome.left = QuickAnswerOutcome::Left::writing;
  } else {
    ::shutdown(socket, SHUT_WR);
    outcome.left = QuickAnswerOutcome::Left::lingering;
  }
  return outcome;
}

}  // namespace quorvant::local_api

#endif
