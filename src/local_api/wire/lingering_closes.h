#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>

#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

// Answered connections, their sending side shut, on their way to the close:
// what the client still sends (a body on a GET, a second request) is read
// and thrown away until it closes, for at most the linger time and the drain
// size each, and then the connection is closed. Closed with bytes unread, a
// connection is reset, and the reset throws away what of the answer has not
// reached the client yet. Waiting here holds back nothing else; the oldest
// goes first past the cap on connections. All on the server's thread.
class LingeringCloses {
 public:
  LingeringCloses(boost::asio::io_context& io, const LocalServerLimits& limits);
  LingeringCloses(const LingeringCloses&) = delete;
  LingeringCloses& operator=(const LingeringCloses&) = delete;

  // Takes `socket`, whose answer has gone out whole and whose sending side
  // is shut, until the client closes it or its time is up.
  void add(boost::asio::ip::tcp::socket socket);

 private:
  struct Lingering;
  using Entries = std::list<std::shared_ptr<Lingering>>;

  void wait_for_bytes(const std::shared_ptr<Lingering>& entry);
  void on_readable(const std::shared_ptr<Lingering>& entry);
  void close(Lingering& entry);
  void sweep_when_due();
  void sweep();

  const LocalServerLimits& limits_;
  // One timer for all: every wait is as long, so the oldest is due first.
  boost::asio::steady_timer sweeper_;
  bool sweeping_ = false;
  Entries entries_;  // oldest first
  // The bytes thrown away; reads take them at once, one at a time.
  std::unique_ptr<char[]> discarded_;
};

}  // namespace quorvant::local_api
