#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quorvant::testing {

// A WebSocket client (Beast's client side) for tests of the stream. Every
// wait is bounded (5 s), so a server fault fails the test instead of hanging
// it.
class WebSocketClient {
 public:
  // Connects to 127.0.0.1:`port` and upgrades with GET `target`, offering
  // permessage-deflate when `offer_deflate`; throws std::runtime_error when
  // the handshake fails.
  WebSocketClient(unsigned short port, std::string_view target, bool offer_deflate = false);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // The server's Sec-WebSocket-Extensions ("" when none).
  std::string extensions() const;

  // The next text message; throws when the stream closes or nothing comes.
  std::string read();

  // How the server closed the WebSocket.
  struct Closed {
    int code = 0;  // 0: the connection ended without a close frame
    std::string reason;
  };
  // Reads (dropping messages) until the server closes.
  Closed read_until_closed();

  // Sends `text` as one text message.
  void send(std::string_view text);

  // Sends a ping.
  void ping();

  // The pings the server has sent so far (answered while reading), and the
  // pongs it has answered ours with.
  int pings_seen() const;
  int pongs_seen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvant::testing
