#include "local_api/wire/listener.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <cerrno>
#include <chrono>
#include <exception>

namespace quorvant::local_api {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr int kListenBacklog = 5;
constexpr int kSendBufferBytes = 256 * 1024;
// A failed accept (out of file handles, say) is tried again after this pause
// rather than in a busy loop.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(50);

#ifndef _WIN32
// Failures of one pending connection, which went away or met a network error
// before it was taken: the next one is taken as usual.
bool gone_before_accepted(int error) {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}
#endif

// No delay for the last piece of an answer, and room for a whole full-grid
// document, so an answer leaves in one send instead of waiting on the client
// between pieces.
template <class Socket>
void set_answer_options(Socket& socket) {
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  socket.set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ignored);
}

}  // namespace

Listener::Listener(asio::io_context& server, unsigned short port, Open open)
    : server_(server), open_(std::move(open)) {
  tcp::acceptor& listening = accepting_.socket;
  const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
  listening.open(endpoint.protocol());
  listening.set_option(tcp::acceptor::reuse_address(true));
  set_answer_options(listening);  // Linux hands them down to each accepted socket
  listening.bind(endpoint);
  listening.listen(kListenBacklog);
  port_ = listening.local_endpoint().port();
#ifndef _WIN32
  open_server_handle(endpoint.protocol());
  asio::post(server_, [this] { start(direct_); });
#endif
  asio::post(accept_io_, [this] { start(accepting_); });
}

#ifndef _WIN32
// The server thread's own handle on the listening socket. Both handles
// accept without blocking: two threads take from one backlog, and the one
// that finds it empty goes back to waiting.
void Listener::open_server_handle(const tcp& protocol) {
  accepting_.socket.non_blocking(true);
  const int second = ::dup(accepting_.socket.native_handle());
  if (second < 0) {
    throw boost::system::system_error(error_code(errno, boost::system::system_category()), "dup");
  }
  error_code error;
  direct_.socket.assign(protocol, second, error);
  if (error) {
    ::close(second);
    throw boost::system::system_error(error, "assign");
  }
  direct_.socket.non_blocking(true);
}
#endif

void Listener::run_accept_thread() {
  while (!accept_io_.stopped()) {
    try {
      accept_io_.run();
    } catch (const std::exception&) {  // nothing reports here: the error stream is the server's
      pause(accepting_);
    }
  }
}

void Listener::start(Handle& handle) {
#ifdef _WIN32
  accept_alone(handle);
#else
  take_then_wait(handle);
#endif
}

void Listener::pause(Handle& handle) {
  handle.retry.expires_after(kAcceptRetryPause);
  handle.retry.async_wait([this, &handle](error_code error) {
    if (!error) start(handle);
  });
}

#ifdef _WIN32

// One thread accepts, so connections reach the server's thread in order
// without the queue.
void Listener::accept_alone(Handle& handle) {
  handle.socket.async_accept(server_, peer_, [this, &handle](error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted) return;
    if (error) return pause(handle);
    asio::post(server_, [this, socket = std::move(socket), client = peer_]() mutable {
      set_answer_options(socket);
      open_(std::move(socket), client);
    });
    accept_alone(handle);
  });
}

#else

// Takes what is pending, then waits for more: a wait, unlike an accept,
// never takes a connection the other thread was about to take. The
// server's thread opens what it took once the next wait is set, so a
// failure while opening does not end its accepting.
void Listener::take_then_wait(Handle& handle) {
  if (!take_pending(handle)) return pause(handle);
  handle.socket.async_wait(tcp::acceptor::wait_read, [this, &handle](error_code error) {
    if (error == asio::error::operation_aborted) return;
    if (error) return pause(handle);
    take_then_wait(handle);
  });
  if (&handle == &direct_) open_accepted();
}

// Accepts until none is pending, into the queue of connections to open
// (oldest first); false after a failed accept. The server's thread takes one
// a turn and opens it itself; the accept thread has it opened there. Each
// connection is non-blocking from its accept on, without a call of its own.
bool Listener::take_pending(Handle& handle) {
  for (;;) {
    tcp::endpoint client;
    socklen_t length = static_cast<socklen_t>(client.capacity());
    int socket = -1;
    {
      std::lock_guard lock(accept_lock_);
      socket = ::accept4(handle.socket.native_handle(), client.data(), &length,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (socket >= 0) {
        client.resize(length);
        taken_.push_back(Taken{platform::FileDescriptor(socket), client});
      }
    }
    if (socket < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (gone_before_accepted(errno)) continue;
      return false;
    }
    if (&handle == &direct_) return true;
    post_open();
  }
}

std::optional<Listener::Taken> Listener::next_taken() {
  std::lock_guard lock(accept_lock_);
  if (taken_.empty()) return std::nullopt;
  Taken next = std::move(taken_.front());
  taken_.pop_front();
  return next;
}

// A few a turn, so that under a flood of connections the requests of those
// already open are still read between them.
void Listener::open_accepted() {
  constexpr int kOpenedPerTurn = 4;
  for (int opened = 0; opened < kOpenedPerTurn; ++opened) {
    std::optional<Taken> next = next_taken();
    if (!next) return;
    open_(std::move(next->socket), next->client);
  }
  post_open();
}

// One turn of opening is pending at a time: a turn takes whatever is queued,
// so further turns would only pile up in the server's queue (one per
// connection while the server is busy) and hold back everything posted
// behind them.
void Listener::post_open() {
  if (open_posted_.exchange(true)) return;
  asio::post(server_, [this] {
    open_posted_ = false;
    open_accepted();
  });
}

#endif

}  // namespace quorvant::local_api
