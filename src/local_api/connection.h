#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <ostream>

#include "local_api/request_handler.h"
#include "local_api/server_limits.h"
#include "platform/clock.h"

// What serving one connection needs from the server.
struct ConnectionContext {
  DaemonHTTPRequestHandler& handler;
  const LocalServerLimits& limits;
  Clock& clock;          // the Date header
  std::ostream& errors;  // reports that name the client
};

// Serves one accepted connection to its end: one request head, a body where
// the handler reads one, one answer, then the close. Every wait on the client
// is bounded by the limits. Never throws: a failure is reported on
// `context.errors` with the client's address and ends only this connection.
// Takes the socket over; the caller keeps the variable until the call ends
// (a reference, since GCC 12 can destroy a by-value argument of a co_await
// call twice).
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket& socket,
                                              const ConnectionContext& context);
