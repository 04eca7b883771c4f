#include "local_api/wire/connection_registry.h"

#include <algorithm>

#include "core/metrics.h"
#include "local_api/wire/connection.h"

namespace quorvant::local_api {

void ConnectionRegistry::add(std::shared_ptr<Connection> connection) {
  open_.push_back(std::move(connection));
  core::metrics().connections_open.add(1);
  if (open_.size() <= most_) return;
  const auto oldest = std::find_if(open_.begin(), open_.end(),
                                   [](const auto& open) { return open->awaiting_head(); });
  if (oldest == open_.end()) return;
  const std::shared_ptr<Connection> evicted = *oldest;  // lives until its close is done
  core::metrics().connections_closed_at_cap.add();
  evicted->close();
}

void ConnectionRegistry::remove(const Connection& connection) {
  const auto removed =
      open_.remove_if([&connection](const auto& open) { return open.get() == &connection; });
  core::metrics().connections_open.add(-static_cast<std::int64_t>(removed));
}

}  // namespace quorvant::local_api
