#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#ifndef _WIN32
#include "platform/posix/file_descriptor.h"
#endif

namespace quorvant::local_api {

#ifdef _WIN32
// An accepted connection: a socket of the server's context.
using AcceptedSocket = boost::asio::ip::tcp::socket;
#else
// An accepted connection: its descriptor, non-blocking from the accept on,
// which Asio has not seen yet.
using AcceptedSocket = platform::FileDescriptor;
#endif

// The server's listening socket and the taking of its connections. Two
// threads take them: the server's own when it is idle, which then needs one
// wake-up instead of two, and an accept thread, which drains the backlog of 5
// while the server's thread is busy with a document. Either way the
// connections are opened on the server's thread in the order they were
// accepted. (Windows, where a socket belongs to one completion port, takes
// them on the accept thread alone.)
class Listener {
 public:
  // Called on the server's thread with each accepted connection and its client.
  using Open =
      std::function<void(AcceptedSocket socket, const boost::asio::ip::tcp::endpoint& client)>;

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
#ifdef _WIN32
  void accept_alone(Handle& handle);
#else
  void open_server_handle(const boost::asio::ip::tcp& protocol);
  void take_then_wait(Handle& handle);
  bool take_pending(Handle& handle);
  // A connection taken but not yet opened.
  struct Taken {
    AcceptedSocket socket;
    boost::asio::ip::tcp::endpoint client;
  };
  std::optional<Taken> next_taken();
  void open_accepted();
  void post_open();
#endif

  boost::asio::io_context& server_;
  Open open_;
  boost::asio::io_context accept_io_{1};
  Handle accepting_{accept_io_};  // the accept thread's
#ifdef _WIN32
  boost::asio::ip::tcp::endpoint peer_;  // the client of the accept in hand
#else
  Handle direct_{server_};  // the server thread's own
  // An accept and its place in the queue are one step, so the queue keeps
  // the order of accepts across both threads.
  std::mutex accept_lock_;
  std::atomic<bool> open_posted_{false};  // a turn of open_accepted() is posted
  std::deque<Taken> taken_;               // under the lock; not yet opened
#endif
  unsigned short port_ = 0;
};

}  // namespace quorvant::local_api
