/*
 * Keeps the open connections in order of arrival and holds them to the limits. add() appends first
 * and then closes at most one connection; that close comes back through Connection::close() to
 * remove(), which takes it off the list and the gauge.
 */
#include "local_api/wire/connection_registry.h"

#include <algorithm>

#include "core/metrics.h"
#include "local_api/wire/connection.h"

namespace quorvant::local_api {

void ConnectionRegistry::add(std::shared_ptr<Connection> connection) {
  // Copied now, as the move below leaves `connection` empty.
  const boost::asio::ip::address client = connection->client_address();
  open_.push_back(std::move(connection));
  core::metrics().connections_open.add(1);
  if (held_per_address(client) && count_from(client) > limits_.max_connections_per_address) {
    return close_oldest_sending(&client);
  }
  if (open_.size() > limits_.max_connections) close_oldest_sending(nullptr);
}

void ConnectionRegistry::remove(const Connection& connection) {
  // Zero when the connection is not on the list, which leaves the gauge unchanged.
  const auto removed =
      open_.remove_if([&connection](const auto& open) { return open.get() == &connection; });
  core::metrics().connections_open.add(-static_cast<std::int64_t>(removed));
}

bool ConnectionRegistry::streams_full(const boost::asio::ip::address& client) const {
  if (!held_per_address(client)) return false;
  const auto streams = std::count_if(open_.begin(), open_.end(), [&client](const auto& open) {
    return open->streaming() && open->client_address() == client;
  });
  // The connection that asks is not streaming yet, so with a limit of 2 the third stream is
  // refused.
  return static_cast<std::size_t>(streams) >= limits_.max_streams_per_address;
}

bool ConnectionRegistry::held_per_address(const boost::asio::ip::address& client) const {
  // The exemption lifts only the limits per address; loopback connections still count towards the
  // overall cap.
  return !(limits_.exempt_loopback && client.is_loopback());
}

std::size_t ConnectionRegistry::count_from(const boost::asio::ip::address& client) const {
  return static_cast<std::size_t>(
      std::count_if(open_.begin(), open_.end(),
                    [&client](const auto& open) { return open->client_address() == client; }));
}

void ConnectionRegistry::close_oldest_sending(const boost::asio::ip::address* client) {
  const auto oldest = std::find_if(open_.begin(), open_.end(), [client](const auto& open) {
    return open->sending_request() && (client == nullptr || open->client_address() == *client);
  });
  if (oldest == open_.end()) return;
  const std::shared_ptr<Connection> evicted = *oldest;  // lives until its close is done
  core::metrics().connections_closed_at_cap.add();
  // Erases the list node behind `oldest` through remove(), so the iterator must not be used
  // afterwards.
  evicted->close();
}

}  // namespace quorvant::local_api
