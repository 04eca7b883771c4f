#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <list>
#include <memory>

#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

class Connection;

// The open connections, oldest first, and their caps, overall and per client
// address: a flood of connections that send nothing or trickle their
// requests cannot exhaust the server's file handles or memory, nor one host
// take what the others need; a connection whose request is whole is never
// closed for a newcomer.
class ConnectionRegistry {
 public:
  explicit ConnectionRegistry(const LocalServerLimits& limits) : limits_(limits) {}

  // Keeps `connection` open. Past its address's limit, closes that address's
  // oldest connection still sending its request; past the cap, the oldest
  // such connection of any address. Either may be the newcomer itself, when
  // every older one has sent its request.
  void add(std::shared_ptr<Connection> connection);

  // Forgets a connection that has closed.
  void remove(const Connection& connection);

  // True when `client` may open no further stream: it has as many as one
  // address may.
  bool streams_full(const boost::asio::ip::address& client) const;

 private:
  bool held_per_address(const boost::asio::ip::address& client) const;
  std::size_t count_from(const boost::asio::ip::address& client) const;
  // Closes the oldest connection still sending its request (of `client`
  // alone, when given).
  void close_oldest_sending(const boost::asio::ip::address* client);

  const LocalServerLimits& limits_;
  std::list<std::shared_ptr<Connection>> open_;
};

}  // namespace quorvant::local_api
