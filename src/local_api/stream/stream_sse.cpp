#include "local_api/stream/stream_sse.h"

#include <boost/asio/write.hpp>
#include <vector>

#include "local_api/stream/stream_answers.h"

namespace quorvant::local_api {

namespace asio = boost::asio;
using boost::system::error_code;

SseStream::SseStream(asio::ip::tcp::socket socket, StreamQuery query,
                     const LocalServerLimits& limits, std::string head)
    : StreamClient(socket.get_executor(), std::move(query), limits),
      socket_(std::move(socket)),
      preamble_(std::move(head) + std::string(kEventStreamPreamble)) {}

void SseStream::start() {
  read_and_drop();
  ready();
}

// One event: "data: ", the message (JSON on one line), a blank line. The
// first write carries the head too.
void SseStream::write(const StreamMessage& message) {
  static constexpr std::string_view kData = "data: ";
  static constexpr std::string_view kEnd = "\n\n";
  std::vector<asio::const_buffer> parts;
  parts.reserve(message.pieces.size() + 3);
  if (!preamble_.empty()) parts.push_back(asio::buffer(preamble_));
  parts.push_back(asio::buffer(kData));
  for (const auto& piece : message.pieces) parts.push_back(asio::buffer(*piece));
  parts.push_back(asio::buffer(kEnd));
  asio::async_write(socket_, parts,
                    [self = shared_from_this(), this](error_code error, std::size_t) {
                      preamble_.clear();
                      written(error);
                    });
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
