#pragma once

#ifndef _WIN32

#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <string>

#include "local_api/wire/answer_bytes.h"
#include "local_api/wire/connection.h"

namespace quorvant::local_api {

// What a connection still needs after a quick answer was tried.
struct QuickAnswerOutcome {
  enum class Left {
    nothing,    // ended by a failure now reported: only the close
    reading,    // not answered: the request goes on from `received`
    writing,    // `answer` did not fit in one send: the rest after its first `sent` bytes
    lingering,  // answered and half-closed: only the lingering close
  };
  Left left = Left::reading;
  std::string received;
  AnswerBytes answer;
  std::size_t sent = 0;
};

// Answers a connection just accepted when its whole request came with it and
// has no body, as a poller's GET does: one read, the handler, one gather
// write and the half-close, with plain non-blocking calls on `socket`
// (non-blocking already) before Asio has seen it. Such a request then costs
// no connection or timer of its own, and it never waits on the client; the
// socket is left open for its lingering close, so that bytes still to come
// cannot reset it. Anything else is left to a Connection, from where this
// stopped.
QuickAnswerOutcome try_quick_answer(int socket, const boost::asio::ip::tcp::endpoint& client,
                                    const ServerContext& context);

}  // namespace quorvant::local_api

#endif
