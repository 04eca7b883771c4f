#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <optional>
#include <string>

#include "local_api/stream/flood_meter.h"
#include "local_api/stream/stream_client.h"
#include "local_api/stream/websocket_wire.h"

namespace quorvant::local_api {

// Most bytes of one message from a WebSocket client; a larger one closes the
// stream with 1009. Clients have nothing to say, so anything is dropped.
inline constexpr std::size_t kMaxClientMessage = 1024;

// A stream over a WebSocket, framed by Beast: one text frame per message.
// The client's pings are answered; a client that sends nothing is pinged
// after a while and closed (1011) when no pong comes, and one that says too
// much is closed with 1008.
class WebSocketStream final : public StreamClient {
 public:
  // A refusal closes the WebSocket once opened: its code and reason.
  struct Refusal {
    boost::beast::websocket::close_code code;
    std::string reason;
  };

  // `early`: bytes the client sent after its upgrade request's head.
  WebSocketStream(boost::asio::ip::tcp::socket socket, std::string early, StreamQuery query,
                  const LocalServerLimits& limits);

  // Answers `request` (an upgrade checked already) with 101, `date` in its
  // Date header; then streams, or closes with `refusal`. `opened` runs once
  // the stream is open for messages, and returns false when the cap of
  // streams has been reached meanwhile (closed with 1013).
  // `deflate`: how its messages are compressed if the client offers it.
  void start(boost::beast::http::request<boost::beast::http::empty_body> request, std::string date,
             std::optional<Refusal> refusal, std::function<bool()> opened,
             std::optional<boost::beast::websocket::permessage_deflate> deflate);

  core::StreamTransport transport() const override { return core::StreamTransport::websocket; }

 private:
  void write(const StreamMessage& message) override;
  void close_socket() override;
  void say_goodbye() override;
  void refuse(const Refusal& refusal);
  void close_with(boost::beast::websocket::close_code code, std::string_view reason,
                  core::StreamCloseReason why);
  void read_and_drop();
  void heard();
  void watch_silence();
  void on_silence();
  void count_frame(std::size_t bytes);
  void close_for_flood();

  boost::beast::websocket::stream<WebSocketWire> ws_;
  boost::beast::flat_buffer dropped_;
  boost::asio::steady_timer silence_;  // the next ping, or the end of the wait for its pong
  std::chrono::steady_clock::time_point last_heard_;
  bool awaiting_pong_ = false;
  std::optional<core::StreamCloseReason> closing_;  // a close frame is on its way, for this
  bool pinging_ = false;  // a ping not yet written: Beast takes one at a time
  FloodMeter flood_;
  bool flooded_ = false;     // nothing more is read or written but the close
  std::string close_frame_;
};

}  // namespace quorvant::local_api
