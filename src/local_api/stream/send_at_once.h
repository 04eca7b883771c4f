#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/system/error_code.hpp>
#include <utility>

namespace quorvant::local_api {

// Writes `buffers` on `socket`, which is in non-blocking mode: at once as far
// as the socket takes them (a stream's message nearly always fits whole),
// the rest by an asynchronous write. `done(error)` runs once all is written,
// at once when it all went; the memory the buffers point to must live till
// then.
template <class Socket, class ConstBuffers, class Done>
void send_at_once(Socket& socket, const ConstBuffers& buffers, Done&& done) {
  boost::system::error_code error;
  const std::size_t sent = socket.write_some(buffers, error);
  if (!error && sent == boost::asio::buffer_size(buffers)) return done(error);
  if (error && error != boost::asio::error::would_block && error != boost::asio::error::try_again) {
    return done(error);
  }
  boost::beast::buffers_suffix<ConstBuffers> rest(buffers);
  rest.consume(sent);
  boost::asio::async_write(socket, rest,
                           [done = std::forward<Done>(done)](boost::system::error_code error,
                                                             std::size_t) mutable { done(error); });
}

}  // namespace quorvant::local_api
