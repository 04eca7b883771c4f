#include "websocket_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace quorvant::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

struct WebSocketClient::Impl {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws{io};
  beast::flat_buffer buffer;
  int pings = 0;
  int pongs = 0;
  websocket::response_type response;

  // Runs `start` (which starts one operation and sets `result` when done)
  // for at most 5 s.
  template <class Start>
  error_code bounded(Start start) {
    std::optional<error_code> result;
    io.restart();
    start(result);
    io.run_for(std::chrono::seconds(5));
    if (!result) {
      error_code ignored;
      beast::get_lowest_layer(ws).close(ignored);
      io.restart();
      io.run_for(std::chrono::seconds(1));
      throw std::runtime_error("the WebSocket did not answer in 5 s");
    }
    return *result;
  }
};

WebSocketClient::WebSocketClient(unsigned short port, std::string_view target, bool offer_deflate)
    : impl_(std::make_unique<Impl>()) {
  if (offer_deflate) {
    websocket::permessage_deflate offer;
    offer.client_enable = true;
    impl_->ws.set_option(offer);
  }
  const asio::ip::tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
  beast::get_lowest_layer(impl_->ws).connect(server);
  impl_->ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::ping) ++impl_->pings;
    if (kind == websocket::frame_type::pong) ++impl_->pongs;
  });
  const error_code error = impl_->bounded([&](std::optional<error_code>& result) {
    impl_->ws.async_handshake(impl_->response, "127.0.0.1", std::string(target),
                              [&result](error_code e) { result = e; });
  });
  if (error) throw std::runtime_error("WebSocket handshake failed: " + error.message());
}

WebSocketClient::~WebSocketClient() = default;

std::string WebSocketClient::extensions() const {
  return std::string(impl_->response[boost::beast::http::field::sec_websocket_extensions]);
}

std::string WebSocketClient::read() {
  impl_->buffer.clear();
  const error_code error = impl_->bounded([&](std::optional<error_code>& result) {
    impl_->ws.async_read(impl_->buffer, [&result](error_code e, std::size_t) { result = e; });
  });
  if (error) throw std::runtime_error("WebSocket read failed: " + error.message());
  return beast::buffers_to_string(impl_->buffer.data());
}

WebSocketClient::Closed WebSocketClient::read_until_closed() {
  for (;;) {
    impl_->buffer.clear();
    const error_code error = impl_->bounded([&](std::optional<error_code>& result) {
      impl_->ws.async_read(impl_->buffer, [&result](error_code e, std::size_t) { result = e; });
    });
    if (!error) continue;
    const websocket::close_reason& reason = impl_->ws.reason();
    if (error != websocket::error::closed) return Closed{0, ""};
    return Closed{reason.code, std::string(reason.reason.data(), reason.reason.size())};
  }
}

void WebSocketClient::send(std::string_view text) {
  const error_code error = impl_->bounded([&](std::optional<error_code>& result) {
    impl_->ws.text(true);
    impl_->ws.async_write(asio::buffer(text), [&result](error_code e, std::size_t) { result = e; });
  });
  if (error) throw std::runtime_error("WebSocket write failed: " + error.message());
}

void WebSocketClient::ping() {
  const error_code error = impl_->bounded([&](std::optional<error_code>& result) {
    impl_->ws.async_ping({}, [&result](error_code e) { result = e; });
  });
  if (error) throw std::runtime_error("WebSocket ping failed: " + error.message());
}

int WebSocketClient::pongs_seen() const {
  return impl_->pongs;
}

int WebSocketClient::pings_seen() const {
  return impl_->pings;
}

}  // namespace quorvant::testing
