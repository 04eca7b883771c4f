#include "local_api/local_server.h"

#include <fmt/format.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <thread>

#include "local_api/connection.h"
#include "local_api/connection_registry.h"
#include "local_api/request_handler.h"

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

struct LocalServer::Impl {
  Impl(const LocalApiServices& services, unsigned short port, std::ostream& error_stream,
       LocalServerLimits server_limits)
      : handler(services),
        limits(server_limits),
        errors(error_stream),
        registry(limits.max_connections),
        context{handler, limits, services.clock, errors, registry} {
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    set_answer_options(acceptor);  // Linux hands them down to each accepted socket
    acceptor.bind(endpoint);
    acceptor.listen(kListenBacklog);
    bound_port = acceptor.local_endpoint().port();
    accept();
  }

  // Accepting runs on a thread of its own, so the backlog of 5 is drained
  // while the server's thread builds a document. The peer socket belongs to
  // the server's context from the start (a socket cannot move between
  // contexts with IOCP); the connection is opened on the server's thread.
  void accept() {
    acceptor.async_accept(io, peer, [this](error_code error, tcp::socket socket) {
      if (error == asio::error::operation_aborted) return;
      if (error) return pause_accepting();
      asio::post(io, [this, socket = std::move(socket), client = peer]() mutable {
        open(std::move(socket), client);
      });
      accept();
    });
  }

  void pause_accepting() {
    retry.expires_after(kAcceptRetryPause);
    retry.async_wait([this](error_code error) {
      if (!error) accept();
    });
  }

  void open(tcp::socket socket, const tcp::endpoint& client) {
    error_code ignored;
    socket.non_blocking(true, ignored);  // every read and write tries the socket first

#ifdef _WIN32
    set_answer_options(socket);
#endif
    auto connection = std::make_shared<Connection>(std::move(socket), client, context);
    registry.add(connection);
    connection->start();
  }

  // Serves until stop(); a failure that escapes one step is reported and the
  // others go on. The accept thread lives as long as this call.
  void run() {
    std::jthread accepting([this] { run_accepting(); });
    while (!io.stopped()) {
      try {
        io.run();
      } catch (const std::exception& failure) {
        errors << fmt::format("Local telemetry API: connection failed: {}\n", failure.what())
               << std::flush;
      }
    }
    accept_io.stop();
  }

  // Nothing here reports: the error stream is the server thread's alone.
  void run_accepting() {
    while (!accept_io.stopped()) {
      try {
        accept_io.run();
      } catch (const std::exception&) {
        pause_accepting();
      }
    }
  }

  void stop() {
    io.stop();
    accept_io.stop();
  }

  // First, so that it outlives every socket and timer below and the
  // connections its pending operations still hold.
  asio::io_context io;
  asio::io_context accept_io{1};
  // The server's thread waits for connections from the accept thread even
  // when none is open.
  asio::executor_work_guard<asio::io_context::executor_type> awaiting_connections =
      asio::make_work_guard(io);
  DaemonHTTPRequestHandler handler;
  LocalServerLimits limits;
  std::ostream& errors;
  ConnectionRegistry registry;
  ServerContext context;
  tcp::acceptor acceptor{accept_io};
  asio::steady_timer retry{accept_io};
  tcp::endpoint peer;  // the client of the accept in hand, on the accept thread
  unsigned short bound_port = 0;
};

LocalServer::LocalServer(const LocalApiServices& services, unsigned short port,
                         std::ostream& errors, LocalServerLimits limits)
    : impl_(std::make_unique<Impl>(services, port, errors, limits)) {}

LocalServer::~LocalServer() = default;

unsigned short LocalServer::port() const {
  return impl_->bound_port;
}

void LocalServer::run() {
  impl_->run();
}

void LocalServer::stop() {
  impl_->stop();
}

}  // namespace quorvant::local_api
