#include "local_api/local_server.h"

#include <fmt/format.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "local_api/answer_buffers.h"
#include "local_api/connection.h"
#include "local_api/connection_registry.h"
#include "local_api/request_handler.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr int kListenBacklog = 5;
// A failed accept (out of file handles, say) is tried again after this pause
// rather than in a busy loop.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(50);

}  // namespace

struct LocalServer::Impl {
  Impl(const LocalApiServices& services, unsigned short port, std::ostream& error_stream,
       LocalServerLimits server_limits)
      : handler(services),
        limits(server_limits),
        errors(error_stream),
        registry(limits.max_connections),
        context{handler, limits, services.clock, errors, buffers, registry} {
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(kListenBacklog);
    bound_port = acceptor.local_endpoint().port();
    accept();
  }

  // Armed again at once, whatever the handler is doing: a connection that
  // waits is taken at once, so the backlog of 5 does not overflow while the
  // server is busy.
  void accept() {
    acceptor.async_accept(peer, [this](error_code error, tcp::socket socket) {
      if (error == asio::error::operation_aborted) return;
      if (error) return pause_accepting();
      open(std::move(socket));
      accept();
    });
  }

  void pause_accepting() {
    retry.expires_after(kAcceptRetryPause);
    retry.async_wait([this](error_code error) {
      if (!error) accept();
    });
  }

  void open(tcp::socket socket) {
    error_code ignored;
    socket.non_blocking(true, ignored);  // every read and write tries the socket first

    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(std::move(socket), peer, context);
    registry.add(connection);
    connection->start();
  }

  // Serves until stop(); a failure that escapes one step is reported and the
  // others go on.
  void run() {
    while (!io.stopped()) {
      try {
        io.run();
      } catch (const std::exception& failure) {
        errors << fmt::format("Local telemetry API: connection failed: {}\n", failure.what())
               << std::flush;
      }
    }
  }

  // First, so that it outlives every socket and timer below and the
  // connections its pending operations still hold.
  asio::io_context io{1};
  DaemonHTTPRequestHandler handler;
  LocalServerLimits limits;
  std::ostream& errors;
  AnswerBuffers buffers;
  ConnectionRegistry registry;
  ServerContext context;
  tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};
  tcp::endpoint peer;  // the client of the accept in hand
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
  impl_->io.stop();
}
