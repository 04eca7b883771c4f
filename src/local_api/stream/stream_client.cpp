#include "local_api/stream/stream_client.h"

#include <algorithm>
#include <utility>

#include "core/metrics.h"
#include "local_api/stream/stream_hub.h"

namespace quorvant::local_api {

using boost::system::error_code;

StreamClient::StreamClient(const boost::asio::any_io_executor& executor, StreamQuery query,
                           const LocalServerLimits& limits)
    : query_(std::move(query)),
      key_(query_.selection.key()),
      limits_(limits),
      pace_(query_.hz),
      pace_timer_(executor),
      stall_(executor) {}

void StreamClient::offer(std::shared_ptr<const StreamMessage> message) {
  if (ended_) return;
  if (next_) core::metrics().stream_messages_replaced.add();
  next_ = std::move(message);
  offered_at_ = std::chrono::steady_clock::now();
  write_next();
}

void StreamClient::ready() {
  ready_ = true;
  write_next();
}

// The next message leaves once the last is written and the pace allows;
// until then the newest one waits, and a timer stands by in case no fresher
// one comes.
void StreamClient::write_next() {
  if (!ready_ || ended_ || finishing_ || writing_ || !next_) return;
  const auto now = std::chrono::steady_clock::now();
  if (const auto until = pace_.wait(now, offered_at_)) {
    if (pace_timer_armed_ && pace_timer_.expiry() == *until) return;
    pace_timer_armed_ = true;
    pace_timer_.expires_at(*until);
    pace_timer_.async_wait([self = shared_from_this()](const error_code& error) {
      if (error) return;
      self->pace_timer_armed_ = false;
      self->write_next();
    });
    return;
  }
  if (std::exchange(pace_timer_armed_, false)) pace_timer_.cancel();
  pace_.wrote(now);
  writing_ = std::move(next_);
  write_began_ = now;
  if (!stall_armed_) watch_stall(now + limits_.stream_write_stall);
  write(*writing_);
}

// The bound of the write in hand, without a timer operation for each write:
// one wait runs on while writes come and go, and ends the stream when the
// write it finds in hand began the stall limit ago or more.
void StreamClient::watch_stall(std::chrono::steady_clock::time_point until) {
  stall_armed_ = true;
  stall_.expires_at(until);
  stall_.async_wait([self = shared_from_this()](const error_code& error) {
    self->stall_armed_ = false;
    if (error || self->ended_ || !self->writing_) return;
    const auto bound = self->write_began_ + self->limits_.stream_write_stall;
    if (std::chrono::steady_clock::now() >= bound)
      return self->end(core::StreamCloseReason::stalled);
    self->watch_stall(bound);
  });
}

void StreamClient::written(const error_code& error) {
  writing_.reset();
  if (error)
    return end(error == boost::asio::error::timed_out ? core::StreamCloseReason::stalled
                                                      : core::StreamCloseReason::client);
  core::metrics().stream_messages[transport()].add();
  if (finishing_) return say_goodbye();
  write_next();
}

void StreamClient::finish() {
  if (ended_ || finishing_) return;
  stop_messages();
  if (!writing_) say_goodbye();
}

void StreamClient::stop_messages() {
  finishing_ = true;
  pace_timer_.cancel();
  next_.reset();
}

void StreamClient::end(core::StreamCloseReason why) {
  if (ended_) return;
  ended_ = true;
  core::metrics().stream_closes[why].add();
  const auto keep = shared_from_this();  // whoever it ends may hold the last owner
  pace_timer_.cancel();
  stall_.cancel();
  next_.reset();
  close_socket();
  leave_hub();
  if (ended_call_) std::exchange(ended_call_, nullptr)();
}

void StreamClient::leave_hub() {
  if (hub_ != nullptr) std::exchange(hub_, nullptr)->leave(*this);
}

}  // namespace quorvant::local_api
