#pragma once

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "local_api/stream/stream_client.h"
#include "local_api/stream/unread_watch.h"

namespace quorvant::local_api {

// A stream over Server-Sent Events: the answer's head and "retry: 1000",
// then one "data:" event per message. What the client sends is read and
// dropped, so that its close is seen at once.
class SseStream final : public StreamClient {
 public:
  // `head`: the answer's head, sent before the first event.
  SseStream(boost::asio::ip::tcp::socket socket, StreamQuery query, const LocalServerLimits& limits,
            std::string head);

  // Starts reading and lets messages go out.
  void start();

  core::StreamTransport transport() const override { return core::StreamTransport::sse; }

 private:
  void write(const StreamMessage& message) override;
  void close_socket() override;
  void say_goodbye() override;
  void read_and_drop();
  bool client_reads_nothing();

  boost::asio::ip::tcp::socket socket_;
  std::string preamble_;       // the head and the retry line, until sent
  bool send_at_once_ = false;  // the socket takes what it can without waiting
  std::array<char, 512> dropped_{};
  UnreadWatch unread_;
};

}  // namespace quorvant::local_api
