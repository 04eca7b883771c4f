/*
 * Serves HTTP with Boost.Asio coroutines on one io_context, driven by the thread that calls run().
 * The constructor already binds and listens, so port() is valid before run() and early connections
 * wait in the backlog. accept_connections() starts a serve() coroutine per socket, which reads one
 * request, passes it to BackendEmulator::handle(), writes the answer and ends. Network errors
 * arrive as values, so a failed connection does not disturb the others.
 */
#include "backend_emulator/backend_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>

#include "core/json_writer.h"

namespace quorvant::backend_emulator {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// With this token co_await yields the error code together with the result instead of throwing,
// which is why the calls below unpack a pair.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
constexpr auto kClientTime = std::chrono::seconds(10);
constexpr std::size_t kMaxBody = 1024 * 1024;

BackendRequest backend_request(const http::request<http::string_body>& request) {
  const auto rig = request.find("x-rig-id");
  return {std::string(request.method_string()), std::string(request.target()),
          rig == request.end() ? "" : std::string(rig->value()), request.body()};
}

http::response<http::string_body> http_answer(const BackendAnswer& answer, unsigned version) {
  http::response<http::string_body> response{static_cast<http::status>(answer.status), version};
  response.set(http::field::server, "quorvant-backend-emulator");
  response.set(http::field::content_type, "application/json");
  response.set(http::field::access_control_allow_origin, "*");
  response.keep_alive(false);
  response.body() = core::to_json_text(answer.body);
  // This sets Content-Length from the body, so it has to come after the body is assigned.
  response.prepare_payload();
  return response;
}

}  // namespace

struct BackendServer::Impl {
  Impl(BackendEmulator& emulator, unsigned short port, std::function<void(const std::string&)> log)
      : backend(emulator), on_request(std::move(log)), acceptor(io) {
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    // The option affects bind(), so it must be set after open() and before bind().
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
  }

  asio::awaitable<void> accept_connections() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kNoThrow);
      if (error == asio::error::operation_aborted) co_return;
      if (error) continue;
      // The new coroutine is detached, so accepting goes on at once while a slow client is still
      // being read.
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    // A larger body makes the read fail, and the connection then closes without an answer.
    parser.body_limit(kMaxBody);
    stream.expires_after(kClientTime);
    auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, kNoThrow);
    if (read_error) co_return;
    const auto& request = parser.get();
    const BackendRequest asked = backend_request(request);
    const BackendAnswer answer = backend.handle(asked);
    // Telemetry posts and plain /admin/state queries get no log line, and an empty on_request
    // turns these lines off altogether.
    if (on_request && asked.target.find("/telemetry") == std::string::npos &&
        asked.target != "/admin/state") {
      on_request(asked.method + " " + asked.target + " -> " + std::to_string(answer.status));
    }
    // The write refers to this response until it completes, so it must be a named local that lives
    // across the co_await.
    auto response = http_answer(answer, request.version());
    // The deadline is set afresh, so the answer gets its own ten seconds, whatever the read took.
    stream.expires_after(kClientTime);
    co_await http::async_write(stream, response, kNoThrow);
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  BackendEmulator& backend;
  std::function<void(const std::string&)> on_request;
  // Must stay declared before the acceptor, which is built from it and has to be destroyed first.
  asio::io_context io{1};
  tcp::acceptor acceptor;
};

BackendServer::BackendServer(BackendEmulator& backend, unsigned short port,
                             std::function<void(const std::string&)> on_request)
    : impl_(std::make_unique<Impl>(backend, port, std::move(on_request))) {}

BackendServer::~BackendServer() = default;

unsigned short BackendServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

void BackendServer::run() {
  asio::signal_set signals(impl_->io, SIGINT, SIGTERM);
  // stop() makes run() return without waiting for open connections; their suspended coroutines are
  // destroyed along with the io_context.
  signals.async_wait([this](const beast::error_code&, int) { impl_->io.stop(); });
  asio::co_spawn(impl_->io, impl_->accept_connections(), asio::detached);
  impl_->io.run();
}

}  // namespace quorvant::backend_emulator
