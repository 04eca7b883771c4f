#include "local_api/local_server.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <thread>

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
        context{handler, limits, services.clock, errors, answer_bytes},
        acceptor(io) {
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(kListenBacklog);
    bound_port = acceptor.local_endpoint().port();
  }

  // Plain blocking calls on this one thread: each connection is served to its
  // end before the next is accepted, and nothing else needs the thread.
  void accept_connections() {
    while (!stopping) {
      tcp::socket socket(io);
      tcp::endpoint client;
      boost::system::error_code error;
      acceptor.accept(socket, client, error);
      if (stopping) return;
      if (error) {
        std::this_thread::sleep_for(kAcceptRetryPause);
        continue;
      }
      serve_connection(std::move(socket), client, context);
    }
  }

  // Wakes a blocked accept with a connection of our own.
  void wake() const {
    asio::io_context local;
    tcp::socket socket(local);
    boost::system::error_code ignored;
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), bound_port), ignored);
  }

  DaemonHTTPRequestHandler handler;
  LocalServerLimits limits;
  std::string answer_bytes;
  ConnectionContext context;
  asio::io_context io{1};
  tcp::acceptor acceptor;
  unsigned short bound_port = 0;
  std::atomic<bool> stopping{false};
};

LocalServer::LocalServer(const LocalApiServices& services, unsigned short port,
                         std::ostream& errors, LocalServerLimits limits)
    : impl_(std::make_unique<Impl>(services, port, errors, limits)) {}

LocalServer::~LocalServer() = default;

unsigned short LocalServer::port() const {
  return impl_->bound_port;
}

void LocalServer::run() {
  impl_->accept_connections();
}

void LocalServer::stop() {
  impl_->stopping = true;
  impl_->wake();
}
