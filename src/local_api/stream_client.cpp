/*
 * Paces messages to one client, with at most one being written and one waiting. offer, ready, the
 * pace timer and written all lead to write_next, which starts a write only when nothing holds it
 * back. The subclass's write has to report through written, or the next message never leaves.
 */
#include "local_api/stream_client.h"

#include "local_api/stream_hub.h"

namespace quorvant::local_api {

using boost::system::error_code;

StreamClient::StreamClient(const boost::asio::any_io_executor& executor, StreamQuery query,
                           const LocalServerLimits& limits)
    : query_(std::move(query)),
      key_(query_.selection.key()),
      limits_(limits),
      interval_(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) /
          query_.hz),
      pace_(executor),
      stall_(executor) {}

void StreamClient::offer(std::shared_ptr<const StreamMessage> message) {
  if (ended_) return;
  // Replaces a message still waiting, so a slow client skips messages instead of queueing them.
  next_ = std::move(message);
  write_next();
}

void StreamClient::ready() {
  ready_ = true;
  write_next();
}

// The next message leaves once the last is written and the interval since
// its start has passed.
void StreamClient::write_next() {
  if (!ready_ || ended_ || writing_ || pacing_ || !next_) return;
  const auto now = std::chrono::steady_clock::now();
  // With hz at 4 the interval is 250 ms: a message offered 100 ms after the last start waits 150
  // ms more.
  if (now < last_write_ + interval_) {
    pacing_ = true;
    pace_.expires_at(last_write_ + interval_);
    pace_.async_wait([self = shared_from_this()](const error_code& error) {
      self->pacing_ = false;
      if (!error) self->write_next();
    });
    return;
  }
  last_write_ = now;
  // Keeps the message's buffers alive until written, and leaves next_ empty for a newer offer.
  writing_ = std::move(next_);
  stall_.expires_after(limits_.stream_write_stall);
  stall_.async_wait([self = shared_from_this()](const error_code& error) {
    if (!error) self->end();
  });
  write(*writing_);
}

void StreamClient::written(const error_code& error) {
  stall_.cancel();
  writing_.reset();
  if (error) return end();
  write_next();
}

void StreamClient::end() {
  if (ended_) return;
  ended_ = true;
  const auto keep = shared_from_this();  // whoever it ends may hold the last owner
  pace_.cancel();
  stall_.cancel();
  // writing_ is kept, as a write under way may still be reading its text.
  next_.reset();
  close_socket();
  if (hub_ != nullptr) std::exchange(hub_, nullptr)->leave(*this);
  if (ended_call_) std::exchange(ended_call_, nullptr)();
}

}  // namespace quorvant::local_api
