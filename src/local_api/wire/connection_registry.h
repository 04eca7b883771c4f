#pragma once

#include <cstddef>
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

  // Keeps `connection` open. Past the cap, closes the oldest connection that
  // has not sent its whole head: the newcomer itself when every other one has.
  void add(std::shared_ptr<Connection> connection);

  // Forgets a connection that has closed.
  void remove(const Connection& connection);

 private:
  std::size_t most_;
  std::list<std::shared_ptr<Connection>> open_;
};

}  // namespace quorvant::local_api
