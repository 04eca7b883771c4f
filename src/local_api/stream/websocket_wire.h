#pragma once

#include <algorithm>
#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "local_api/stream/close_code_mender.h"

namespace quorvant::local_api {

// The socket under a stream's WebSocket, as Beast reads it: first the bytes
// that came after the upgrade request's head (a client may send its first
// frames at once), then the socket's own; every byte read passes the close
// code mender. Writes go to the socket unchanged.
class WebSocketWire {
 public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  using next_layer_type = boost::asio::ip::tcp::socket;

  WebSocketWire(boost::asio::ip::tcp::socket socket, std::string early)
      : socket_(std::move(socket)), held_(std::move(early)) {}

  executor_type get_executor() { return socket_.get_executor(); }
  next_layer_type& next_layer() { return socket_; }
  const next_layer_type& next_layer() const { return socket_; }

  template <class MutableBuffers, class Handler>
  void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
    if (!held_.empty()) {
      const std::size_t taken = boost::asio::buffer_copy(buffers, boost::asio::buffer(held_));
      held_.erase(0, taken);
      if (const std::size_t given = pass(buffers, taken); given > 0) {
        boost::asio::post(socket_.get_executor(),
                          [handler = std::forward<Handler>(handler), given]() mutable {
                            handler(boost::system::error_code{}, given);
                          });
        return;
      }
      // All held back again (half a close code): it needs the bytes after it.
      socket_.async_read_some(boost::asio::buffer(more_),
                              [this, buffers, handler = std::forward<Handler>(handler)](
                                  boost::system::error_code error, std::size_t got) mutable {
                                if (error) return handler(error, std::size_t{0});
                                held_.append(more_.data(), got);
                                async_read_some(buffers, std::move(handler));
                              });
      return;
    }
    socket_.async_read_some(buffers, [this, buffers, handler = std::forward<Handler>(handler)](
                                         boost::system::error_code error, std::size_t got) mutable {
      handler(error, pass(buffers, got));
    });
  }

  template <class ConstBuffers, class Handler>
  void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
    socket_.async_write_some(buffers, std::forward<Handler>(handler));
  }

 private:
  // Mends the first `got` bytes of `buffers`; what the mender keeps back,
  // and everything after it, is held for the next read. How many bytes are
  // handed on.
  template <class MutableBuffers>
  std::size_t pass(const MutableBuffers& buffers, std::size_t got) {
    std::vector<std::span<std::uint8_t>> pieces;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers) && got > 0; ++it) {
      const boost::asio::mutable_buffer piece(*it);
      const std::size_t size = std::min(piece.size(), got);
      pieces.emplace_back(static_cast<std::uint8_t*>(piece.data()), size);
      got -= size;
    }
    std::size_t given = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::size_t passed = mender_.mend(pieces[i]);
      given += passed;
      if (passed == pieces[i].size()) continue;
      std::string rest;
      for (std::size_t j = i; j < pieces.size(); ++j) {
        const auto tail = pieces[j].subspan(j == i ? passed : 0);
        rest.append(reinterpret_cast<const char*>(tail.data()), tail.size());
      }
      held_.insert(0, rest);
      break;
    }
    return given;
  }

  boost::asio::ip::tcp::socket socket_;
  std::string held_;  // read already, not yet handed to Beast
  CloseCodeMender mender_;
  std::array<char, 256> more_{};  // read to complete what is held
};

// Beast's closing of the connection, on the socket underneath.
template <class Handler>
void async_teardown(boost::beast::role_type role, WebSocketWire& wire, Handler&& handler) {
  boost::beast::websocket::async_teardown(role, wire.next_layer(), std::forward<Handler>(handler));
}

inline void teardown(boost::beast::role_type role, WebSocketWire& wire,
                     boost::system::error_code& error) {
  boost::beast::websocket::teardown(role, wire.next_layer(), error);
}

}  // namespace quorvant::local_api
