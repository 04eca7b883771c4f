#include "local_api/stream/stream_hub.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <exception>
#include <utility>

#include "core/metrics.h"
#include "local_api/stream/stream_message.h"

namespace quorvant::local_api {

namespace asio = boost::asio;

StreamHub::StreamHub(asio::io_context& io, StatusDocument& status, core::SnapshotStore& snapshots,
                     const LocalServerLimits& limits, std::ostream& errors)
    : io_(io),
      status_(status),
      snapshots_(snapshots),
      limits_(limits),
      errors_(errors),
      heartbeat_(io) {
  // Publications that come faster than the server takes them are told once,
  // and not at all while no stream is open (a stream that opens gets the
  // snapshot of that moment as it joins): an idle server thread stays asleep.
  snapshots_.set_listener([this] {
    if (open_streams_.load(std::memory_order_relaxed) == 0) return;
    if (!news_posted_.exchange(true)) asio::post(io_, [this] { on_published(); });
  });
}

StreamHub::~StreamHub() {
  snapshots_.set_listener({});
  for (const auto& client : clients_) core::metrics().stream_clients[client->transport()].add(-1);
}

void StreamHub::join(const std::shared_ptr<StreamClient>& client) {
  clients_.push_back(client);
  open_streams_.store(clients_.size(), std::memory_order_relaxed);
  core::metrics().stream_clients[client->transport()].add(1);
  client->joined(this);
  deliver({client});
  if (clients_.size() == 1) arm_heartbeat();
}

void StreamHub::leave(const StreamClient& client) {
  const auto left =
      std::erase_if(clients_, [&client](const auto& open) { return open.get() == &client; });
  open_streams_.store(clients_.size(), std::memory_order_relaxed);
  core::metrics().stream_clients[client.transport()].add(-static_cast<std::int64_t>(left));
  if (clients_.empty()) heartbeat_.cancel();
  if (clients_.empty() && all_closed_) std::exchange(all_closed_, nullptr)();
}

void StreamHub::close_all(std::function<void()> all_closed) {
  closing_ = true;
  heartbeat_.cancel();
  if (clients_.empty()) return all_closed();
  all_closed_ = std::move(all_closed);
  // A client may end while finished, which changes the list: finish a copy.
  const std::vector<std::shared_ptr<StreamClient>> open = clients_;
  for (const auto& client : open) client->finish();
}

void StreamHub::on_published() {
  news_posted_ = false;
  if (clients_.empty() || closing_) return;
  deliver({});
  arm_heartbeat();
}

void StreamHub::arm_heartbeat() {
  heartbeat_.expires_after(limits_.stream_heartbeat);
  heartbeat_.async_wait([this](const boost::system::error_code& error) {
    if (error || clients_.empty() || closing_) return;
    deliver({});
    arm_heartbeat();
  });
}

// The sources are read once for all, and each selection's text is written
// once however many clients share it.
void StreamHub::deliver(const std::vector<std::shared_ptr<StreamClient>>& to) {
  const auto& clients = to.empty() ? clients_ : to;
  const bool with_rig_id = std::any_of(clients.begin(), clients.end(), [](const auto& client) {
    return client->selection().needs_rig_id();
  });
  std::vector<std::pair<const std::string*, std::shared_ptr<const StreamMessage>>> written;
  try {
    std::uint64_t seq = 0;
    const StatusSources sources = status_.read_sources(with_rig_id, seq);
    for (const auto& client : clients) {
      const auto same = std::find_if(written.begin(), written.end(), [&client](const auto& entry) {
        return *entry.first == client->key();
      });
      if (same == written.end()) {
        written.emplace_back(&client->key(),
                             write_stream_message(status_, client->selection(), sources, seq));
      }
    }
  } catch (const std::exception& failure) {
    return report(failure.what());
  }
  last_failure_.clear();
  // A client may end while offered, which changes the list: offer to a copy.
  const std::vector<std::shared_ptr<StreamClient>> offered = clients;
  for (const auto& client : offered) {
    const auto same = std::find_if(written.begin(), written.end(), [&client](const auto& entry) {
      return *entry.first == client->key();
    });
    client->offer(same->second);
  }
}

void StreamHub::report(const std::string& failure) {
  if (failure == last_failure_) return;
  last_failure_ = failure;
  errors_ << fmt::format("Local telemetry API: stream message failed: {}\n", failure) << std::flush;
}

std::size_t StreamHub::compressed_whole_documents() const {
  return static_cast<std::size_t>(std::ranges::count_if(clients_, [](const auto& client) {
    return client->compressed() && client->selection().whole;
  }));
}

}  // namespace quorvant::local_api
