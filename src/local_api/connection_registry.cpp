#include "local_api/connection_registry.h"

#include <algorithm>
#include <iterator>

#include "local_api/connection.h"

namespace quorvant::local_api {

void ConnectionRegistry::add(std::shared_ptr<Connection> connection, std::uint64_t order) {
  auto place = open_.end();  // a late one is at most a few places back
  while (place != open_.begin() && std::prev(place)->order > order) --place;
  open_.insert(place, Open{order, std::move(connection)});
  if (open_.size() <= most_) return;
  const auto oldest = std::find_if(open_.begin(), open_.end(), [](const Open& open) {
    return open.connection->awaiting_head();
  });
  if (oldest == open_.end()) return;
  const std::shared_ptr<Connection> evicted = oldest->connection;  // lives until its close is done
  evicted->close();
}

void ConnectionRegistry::remove(const Connection& connection) {
  open_.remove_if([&connection](const Open& open) { return open.connection.get() == &connection; });
}

}  // namespace quorvant::local_api
