#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <ostream>
#include <string>

#include "local_api/request_handler.h"
#include "local_api/server_limits.h"
#include "platform/clock.h"

// What serving one connection needs from the server.
struct ConnectionContext {
  DaemonHTTPRequestHandler& handler;
  const LocalServerLimits& limits;
  Clock& clock;          // the Date header
  std::ostream& errors;  // reports that name the client
  // The bytes of each answer in turn: its memory is kept from one answer to
  // the next, so a large document costs no fresh memory per request.
  std::string& answer_bytes;
};

// Serves one accepted connection to its end on the calling thread: one
// request head, a body where the handler reads one, one answer, then the
// close. Every wait on the client is bounded by the limits. Never throws: a
// failure is reported on `context.errors` with the client's address and ends
// only this connection.
void serve_connection(boost::asio::ip::tcp::socket socket,
                      const boost::asio::ip::tcp::endpoint& client,
                      const ConnectionContext& context);
