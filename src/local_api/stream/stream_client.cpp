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
      spacing_(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) *
          3 / (4 * query_.hz)),
      pace_(executor),
      stall_(executor) {}

void StreamClient::offer(std::shared_ptr<const StreamMessage> message) {
  if (ended_) return;
  if (next_) core::metrics().stream_messages_replaced.add();
  next_ = std::move(message);
  write_next();
}

void StreamClient::ready() {
  ready_ = true;
  write_next();
}

// At most `hz` writes in any second, a little more than 3/4 of 1/hz apart:
// a fixed interval would lock onto the moment the client joined (or a late
// publication) and hold every later snapshot back by that much.
std::chrono::steady_clock::time_point StreamClient::next_allowed() const {
  if (recent_.empty()) return {};
  auto allowed = recent_.back() + spacing_;
  if (recent_.size() == static_cast<std::size_t>(query_.hz)) {
    allowed = std::max(allowed, recent_.front() + std::chrono::seconds(1));
  }
  return allowed;
}

// The next message leaves once the last is written and the pace allows.
void StreamClient::write_next() {
  if (!ready_ || ended_ || finishing_ || writing_ || pacing_ || !next_) return;
  const auto now = std::chrono::steady_clock::now();
  if (const auto allowed = next_allowed(); now < allowed) {
    pacing_ = true;
    pace_.expires_at(allowed);
    pace_.async_wait([self = shared_from_this()](const error_code& error) {
      self->pacing_ = false;
      if (!error) self->write_next();
    });
    return;
  }
  if (!std::exchange(joined_message_, false)) {
    if (recent_.size() == static_cast<std::size_t>(query_.hz)) recent_.pop_front();
    recent_.push_back(now);
  }
  writing_ = std::move(next_);
  stall_.expires_after(limits_.stream_write_stall);
  stall_.async_wait([self = shared_from_this()](const error_code& error) {
    if (!error) self->end(core::StreamCloseReason::stalled);
  });
  write(*writing_);
}

void StreamClient::written(const error_code& error) {
  stall_.cancel();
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
  pace_.cancel();
  next_.reset();
}

void StreamClient::end(core::StreamCloseReason why) {
  if (ended_) return;
  ended_ = true;
  core::metrics().stream_closes[why].add();
  const auto keep = shared_from_this();  // whoever it ends may hold the last owner
  pace_.cancel();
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
