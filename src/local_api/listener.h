#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quorvant::local_api {

// The server's listening socket and the taking of its connections. Two
// threads take them: the server's own when it is idle, which then needs one
// wake-up instead of two, and an accept thread, which drains the backlog of 5
// while the server's thread is busy with a document. Each connection reaches
// the server's thread with its place in the order of accepts. (Windows, where
// a socket belongs to one completion port, takes them on the accept thread
// alone.)
class Listener {
 public:
  // Called on the server's thread with each accepted connection, its
  // client, and its place among the accepts (1, 2, ...).
  using Open =
      std::function<void(boost::asio::ip::tcp::socket socket,
                         const boost::asio::ip::tcp::endpoint& client, std::uint64_t order)>;

  // Listens on `port` (0: a free one) of every IPv4 interface, with address
  // reuse and a backlog of 5; the server's thread is the one that runs
  // `server`. Throws boost::system::system_error when the port cannot be
  // bound.
  Listener(boost::asio::io_context& server, unsigned short port, Open open);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  unsigned short port() const { return port_; }

  // The accept thread's loop: returns after stop().
  void run_accept_thread();

  // Makes run_accept_thread() return; safe from any thread.
  void stop() { accept_io_.stop(); }

 private:
  // The listening socket as one thread sees it, with its pause after a
  // failed accept (out of file handles, say) instead of a busy loop.
  struct Handle {
    explicit Handle(boost::asio::io_context& io) : socket(io), retry(io) {}
    boost::asio::ip::tcp::acceptor socket;
    boost::asio::steady_timer retry;
  };

  void start(Handle& handle);
  void pause(Handle& handle);
  void hand_over(Handle& handle, boost::asio::ip::tcp::socket socket,
                 const boost::asio::ip::tcp::endpoint& client, std::uint64_t order);
#ifdef _WIN32
  void accept_alone(Handle& handle);
#else
  void take_then_wait(Handle& handle);
  bool take_pending(Handle& handle);
#endif

  boost::asio::io_context& server_;
  Open open_;
  boost::asio::io_context accept_io_{1};
  Handle accepting_{accept_io_};  // the accept thread's
  Handle direct_{server_};        // the server thread's own
  // An accept and the number it takes are one step, so the numbers follow
  // the order of the queue.
  std::mutex accept_lock_;
  std::uint64_t accepted_ = 0;           // under the lock
  boost::asio::ip::tcp::endpoint peer_;  // the client of the accept in hand (Windows)
  unsigned short port_ = 0;
};

}  // namespace quorvant::local_api
