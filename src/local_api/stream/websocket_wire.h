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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "local_api/stream/close_code_mender.h"
#include "local_api/stream/send_at_once.h"

namespace quorvant::local_api {

// The socket under a stream's WebSocket, as Beast reads it: first the bytes
// that came after the upgrade request's head (a client may send its first
// frames at once), then the socket's own; every byte read passes the close
// code mender. Beast's writes go to the socket unchanged; a frame framed
// already (a message shared by many clients) may be written beneath Beast
// while Beast writes nothing, and Beast's next write waits for it.
class WebSocketWire {
 public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  using next_layer_type = boost::asio::ip::tcp::socket;

  WebSocketWire(boost::asio::ip::tcp::socket socket, std::string early)
      : socket_(std::move(socket)), held_(std::move(early)) {
    boost::system::error_code failed;
    socket_.non_blocking(true, failed);
    frames_beneath_ = !failed;  // a blocking send would hold the server's thread
  }

  // True when a frame may be written beneath Beast now.
  bool takes_frame() const { return frames_beneath_ && !beast_writing_ && !frame_writing_; }

  // Writes `frame` (whole frames; takes_frame() must hold): at once as far
  // as the socket takes it, the rest after. `done` runs once all is written,
  // at once when it all went; the buffers must live till then.
  template <class ConstBuffers, class Done>
  void write_frame(const ConstBuffers& frame, Done&& done) {
    frame_writing_ = true;
    send_at_once(socket_, frame,
                 [this, done = std::forward<Done>(done)](boost::system::error_code error) mutable {
                   frame_writing_ = false;
                   if (held_write_) std::exchange(held_write_, nullptr)(error);
                   done(error);
                 });
  }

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

  // Beast writes one thing at a time; while a frame of ours is on its way,
  // Beast's write (a pong, a ping, a close) waits for it.
  template <class ConstBuffers, class Handler>
  void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
    if (frame_writing_) {
      // Where ours failed, so does Beast's: its operation ends, and with it
      // whatever holds the stream.
      auto held = std::make_shared<std::decay_t<Handler>>(std::forward<Handler>(handler));
      held_write_ = [this, buffers, held](boost::system::error_code ours) {
        if (!ours) return async_write_some(buffers, std::move(*held));
        boost::asio::post(socket_.get_executor(),
                          [held, ours]() mutable { (*held)(ours, std::size_t{0}); });
      };
      return;
    }
    beast_writing_ = true;
    socket_.async_write_some(
        buffers, [this, handler = std::forward<Handler>(handler)](boost::system::error_code error,
                                                                  std::size_t sent) mutable {
          beast_writing_ = false;
          handler(error, sent);
        });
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
  bool frames_beneath_ = false;   // the socket does not block, so frames may go beneath Beast
  bool beast_writing_ = false;
  bool frame_writing_ = false;                                 // a frame of ours, beneath Beast
  std::function<void(boost::system::error_code)> held_write_;  // Beast's, till ours is written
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
