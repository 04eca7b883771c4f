#include "local_api/local_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "local_api/connection.h"
#include "local_api/request_handler.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr int kListenBacklog = 5;
// A failed accept (out of file handles, say) is tried again after this pause
// rather than in a busy loop.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(50);

}  // namespace

struct LocalServer::Impl {
  Impl(const LocalApiServices& services, unsigned short port, std::ostream& errors,
       LocalServerLimits server_limits)
      : handler(services),
        limits(server_limits),
        context{handler, limits, services.clock, errors},
        acceptor(io) {
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(kListenBacklog);
  }

  asio::awaitable<void> accept_connections() {
    constexpr auto no_throw = asio::as_tuple(asio::use_awaitable);
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(no_throw);
      if (error == asio::error::operation_aborted) co_return;
      if (error) {
        asio::steady_timer pause(io, kAcceptRetryPause);
        co_await pause.async_wait(no_throw);
        continue;
      }
      co_await serve_connection(socket, context);
    }
  }

  DaemonHTTPRequestHandler handler;
  LocalServerLimits limits;
  ConnectionContext context;
  asio::io_context io{1};
  tcp::acceptor acceptor;
};

LocalServer::LocalServer(const LocalApiServices& services, unsigned short port,
                         std::ostream& errors, LocalServerLimits limits)
    : impl_(std::make_unique<Impl>(services, port, errors, limits)) {}

LocalServer::~LocalServer() = default;

unsigned short LocalServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

void LocalServer::run() {
  asio::co_spawn(impl_->io, impl_->accept_connections(), asio::detached);
  impl_->io.run();
}

void LocalServer::stop() {
  impl_->io.stop();
}
