#include "local_api/stream/stream_sse.h"

#include <array>
#include <boost/asio/write.hpp>

#include "local_api/stream/send_at_once.h"
#include "local_api/stream/stream_answers.h"
#include "platform/tcp_window_end.h"

namespace quorvant::local_api {

namespace asio = boost::asio;
using boost::system::error_code;

SseStream::SseStream(asio::ip::tcp::socket socket, StreamQuery query,
                     const LocalServerLimits& limits, std::string head)
    : StreamClient(socket.get_executor(), std::move(query), limits),
      socket_(std::move(socket)),
      preamble_(std::move(head) + std::string(kEventStreamPreamble)),
      unread_(limits.stream_unread_time) {}

void SseStream::start() {
  error_code failed;
  socket_.non_blocking(true, failed);
  send_at_once_ = !failed;  // a blocking send would hold the server's thread
  read_and_drop();
  ready();
}

// The message's event is shared with every client of its selection and
// written as it is; the first write carries the head too. Most events fit in
// what the socket holds: sent at once, with no operation left to complete.
void SseStream::write(const StreamMessage& message) {
  if (client_reads_nothing()) return end(core::StreamCloseReason::stalled);
  const std::array<asio::const_buffer, 2> parts{asio::buffer(preamble_),
                                                asio::buffer(message.event())};
  auto sent = [self = shared_from_this(), this](error_code error) {
    preamble_.clear();
    written(error);
  };
  if (send_at_once_) return send_at_once(socket_, parts, std::move(sent));
  asio::async_write(
      socket_, parts,
      [sent = std::move(sent)](error_code error, std::size_t) mutable { sent(error); });
}

// Looked at before a write now and then: a write that does not finish is
// bounded by the stall already.
bool SseStream::client_reads_nothing() {
  const auto now = std::chrono::steady_clock::now();
  if (!unread_.due(now)) return false;
  const auto window_end =
      platform::tcp_window_end(static_cast<std::uintptr_t>(socket_.native_handle()));
  return window_end && unread_.stuck(now, *window_end);
}

void SseStream::read_and_drop() {
  socket_.async_read_some(asio::buffer(dropped_),
                          [self = shared_from_this(), this](error_code error, std::size_t) {
                            if (error) return end(core::StreamCloseReason::client);
                            read_and_drop();
                          });
}

// The last event went out whole: the close follows what the socket holds.
void SseStream::say_goodbye() {
  error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  end(core::StreamCloseReason::server_stop);
}

void SseStream::close_socket() {
  error_code ignored;
  socket_.close(ignored);
}

}  // namespace quorvant::local_api
