/*
 * Keeps each added socket in a list ordered by age while its incoming bytes are read and dropped.
 * Waits for readiness and reads alternate per socket, one timer sweeps out those past their time,
 * and each of these endings goes through close(), which also takes the entry off the list.
 */
#include "local_api/wire/lingering_closes.h"

#include <algorithm>
#include <boost/asio/error.hpp>

namespace quorvant::local_api {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kDiscardChunk = 16 * 1024;

}  // namespace

struct LingeringCloses::Lingering {
  explicit Lingering(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  std::chrono::steady_clock::time_point until;
  std::size_t drained = 0;
  // Set by close(): a readiness handler that runs afterwards still holds the entry and must leave
  // it alone.
  bool closed = false;
  Entries::iterator place;
};

LingeringCloses::LingeringCloses(asio::io_context& io, const LocalServerLimits& limits)
    : limits_(limits),
      sweeper_(io),
      discarded_(std::make_unique_for_overwrite<char[]>(kDiscardChunk)) {}

void LingeringCloses::add(tcp::socket socket) {
  error_code ignored;
  socket.non_blocking(true, ignored);  // its reads take what has arrived, never wait
  auto entry = std::make_shared<Lingering>(std::move(socket));
  entry->until = std::chrono::steady_clock::now() + limits_.linger_time;
  entry->place = entries_.insert(entries_.end(), entry);
  // With a cap of 0 the front is the new entry itself, hence the check of `closed` before waiting.
  if (entries_.size() > limits_.max_connections) close(*entries_.front());
  if (!entry->closed) wait_for_bytes(entry);
  sweep_when_due();
}

void LingeringCloses::wait_for_bytes(const std::shared_ptr<Lingering>& entry) {
  entry->socket.async_wait(tcp::socket::wait_read, [this, entry](error_code error) {
    if (entry->closed) return;
    if (error) return close(*entry);
    on_readable(entry);
  });
}

// Reads what has arrived; the client's close, a failure or the drain size
// ends the wait.
void LingeringCloses::on_readable(const std::shared_ptr<Lingering>& entry) {
  for (;;) {
    // The subtraction cannot wrap, as no read asks for more than is left: with a limit of 1 MiB,
    // 64 full chunks bring it to 0 and the socket is closed.
    const std::size_t most = std::min(kDiscardChunk, limits_.max_drain_bytes - entry->drained);
    if (most == 0) return close(*entry);
    error_code error;
    const std::size_t got = entry->socket.read_some(asio::buffer(discarded_.get(), most), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
      return wait_for_bytes(entry);
    }
    if (error) return close(*entry);
    entry->drained += got;
  }
}

void LingeringCloses::close(Lingering& entry) {
  entry.closed = true;
  error_code ignored;
  entry.socket.close(ignored);
  entries_.erase(entry.place);  // last: the list may hold the last owner
}

void LingeringCloses::sweep_when_due() {
  // One wait at a time. When the entry it was set for closes early, the timer still fires at that
  // entry's time, and sweep() then sets it again for the front that remains.
  if (sweeping_ || entries_.empty()) return;
  sweeping_ = true;
  sweeper_.expires_at(entries_.front()->until);
  sweeper_.async_wait([this](error_code error) {
    if (error) return;
    sweeping_ = false;
    sweep();
  });
}

// Closes those whose time is up, oldest first.
void LingeringCloses::sweep() {
  const auto now = std::chrono::steady_clock::now();
  while (!entries_.empty() && entries_.front()->until <= now) close(*entries_.front());
  sweep_when_due();
}

}  // namespace quorvant::local_api
