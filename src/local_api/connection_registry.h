#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace quorvant::local_api {

class Connection;

// The open connections, oldest first, and their cap: a flood of connections
// that send nothing cannot exhaust the server's file handles or memory, and
// never closes one that has sent its whole request.
class ConnectionRegistry {
 public:
  explicit ConnectionRegistry(std::size_t most) : most_(most) {}

  // Keeps `connection`, the `order`th accepted, open. Past the cap, closes
  // the oldest connection that has not sent its whole head: the newcomer
  // itself when every other one has. Connections taken on two threads may
  // arrive slightly out of order; `order` keeps "oldest" true.
  void add(std::shared_ptr<Connection> connection, std::uint64_t order);

  // Forgets a connection that has closed.
  void remove(const Connection& connection);

 private:
  std::size_t most_;
  struct Open {
    std::uint64_t order;
    std::shared_ptr<Connection> connection;
  };
  std::list<Open> open_;  // in the order of accepts
};

}  // namespace quorvant::local_api
