#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/snapshot.h"
#include "local_api/status/status_document.h"
#include "local_api/stream/stream_client.h"
#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

// The fan-out of the stream: each snapshot the store publishes (and, while
// none comes, the state once per heartbeat) becomes one message per
// selection, offered to every client of that selection. The store's news is
// posted to the server's thread, where everything here runs.
class StreamHub {
 public:
  StreamHub(boost::asio::io_context& io, StatusDocument& status, core::SnapshotStore& snapshots,
            const LocalServerLimits& limits, std::ostream& errors);
  ~StreamHub();
  StreamHub(const StreamHub&) = delete;
  StreamHub& operator=(const StreamHub&) = delete;

  // True when no further stream may open.
  bool full() const { return closing_ || clients_.size() >= limits_.max_streams; }

  // Ends every stream cleanly as the server stops (see StreamClient::finish);
  // `all_closed` runs once none is left. No stream joins after it.
  void close_all(std::function<void()> all_closed);

  // Adds `client`, which gets the message of this moment at once.
  void join(const std::shared_ptr<StreamClient>& client);

  // Forgets `client`, which has ended.
  void leave(const StreamClient& client);

  // The open streams of the whole document whose messages are compressed.
  std::size_t compressed_whole_documents() const;

 private:
  void on_published();
  // Offers the current message to `to` (every client when empty).
  void deliver(const std::vector<std::shared_ptr<StreamClient>>& to);
  void arm_heartbeat();
  void report(const std::string& failure);

  boost::asio::io_context& io_;
  StatusDocument& status_;
  core::SnapshotStore& snapshots_;
  const LocalServerLimits& limits_;
  std::ostream& errors_;
  boost::asio::steady_timer heartbeat_;
  std::atomic<bool> news_posted_{false};      // a publication not yet handled is posted
  std::atomic<std::size_t> open_streams_{0};  // clients_.size(), for the store's thread
  std::vector<std::shared_ptr<StreamClient>> clients_;
  bool closing_ = false;
  std::function<void()> all_closed_;
  std::string last_failure_;  // reported once, until a message is written again
};

}  // namespace quorvant::local_api
