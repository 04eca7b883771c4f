#include "local_api/local_server.h"

#include <fmt/format.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "local_api/request_handler.h"
#include "local_api/stream/stream_hub.h"
#include "local_api/wire/connection.h"
#include "local_api/wire/connection_registry.h"
#include "local_api/wire/lingering_closes.h"
#include "local_api/wire/listener.h"
#include "local_api/wire/quick_answer.h"

namespace quorvant::local_api {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct LocalServer::Impl {
  Impl(const LocalApiServices& services, unsigned short port, std::ostream& error_stream,
       LocalServerLimits server_limits)
      : handler(services),
        limits(server_limits),
        errors(error_stream),
        registry(limits),
        lingering(io, limits),
        streams(io, handler.status_document(), services.snapshots, limits, errors),
        context{handler, limits, services.clock, errors, registry, lingering, &streams},
        listener(io, port, [this](AcceptedSocket socket, const tcp::endpoint& client) {
          open(std::move(socket), client);
        }) {}

#ifdef _WIN32
  void open(tcp::socket socket, const tcp::endpoint& client) {
    add_connection(std::move(socket), client)->start();
  }
#else
  // A poller's request is answered at once where it can be; a connection
  // goes on from where that stopped, if only to drain.
  void open(platform::FileDescriptor accepted, const tcp::endpoint& client) {
    QuickAnswerOutcome outcome = try_quick_answer(accepted.get(), client, context);
    if (outcome.left == QuickAnswerOutcome::Left::nothing) return;  // closed with `accepted`
    tcp::socket socket(io);
    error_code error;
    socket.assign(tcp::v4(), accepted.get(), error);
    if (error) return;
    accepted.release();
    if (outcome.left == QuickAnswerOutcome::Left::lingering) {
      return lingering.add(std::move(socket));
    }
    auto connection = add_connection(std::move(socket), client);
    if (outcome.left == QuickAnswerOutcome::Left::writing) {
      connection->finish_answer(std::move(outcome.answer), outcome.sent);
    } else {
      connection->start(std::move(outcome.received));
    }
  }
#endif

  std::shared_ptr<Connection> add_connection(tcp::socket socket, const tcp::endpoint& client) {
    error_code ignored;
    socket.non_blocking(true, ignored);  // every read and write tries the socket first
    auto connection = std::make_shared<Connection>(std::move(socket), client, context);
    registry.add(connection);
    return connection;
  }

  // Serves until stop(); a failure that escapes one step is reported and the
  // others go on. The accept thread lives as long as this call.
  void run() {
    {
      const std::lock_guard lock(run_mutex);
      running = true;
    }
    serve();
    {
      const std::lock_guard lock(run_mutex);
      running = false;
    }
    ran.notify_all();
  }

  void serve() {
    std::jthread accepting([this] { listener.run_accept_thread(); });
    while (!io.stopped()) {
      try {
        io.run();
      } catch (const std::exception& failure) {
        errors << fmt::format("Local telemetry API: connection failed: {}\n", failure.what())
               << std::flush;
      }
    }
    listener.stop();
  }

  void stop() {
    io.stop();
    listener.stop();
  }

  // The streams' closes are posted to the server's thread, which goes on
  // until they are done or the stop time is up; the caller waits no longer.
  void stop_cleanly() {
    listener.stop();
    asio::post(io, [this] {
      streams.close_all([this] { io.stop(); });
      stopping.expires_after(limits.stop_time);
      stopping.async_wait([this](const error_code& error) {
        if (!error) io.stop();
      });
    });
    std::unique_lock lock(run_mutex);
    ran.wait_for(lock, limits.stop_time + kStopMargin, [this] { return !running; });
    io.stop();
  }

  // Beyond the stop time, for a server thread busy with something else.
  static constexpr std::chrono::milliseconds kStopMargin{100};

  // First, so that it outlives every socket and timer below and the
  // connections its pending operations still hold.
  asio::io_context io;
  // The server's thread waits for connections from the accept thread even
  // when none is open.
  asio::executor_work_guard<asio::io_context::executor_type> awaiting_connections =
      asio::make_work_guard(io);
  DaemonHTTPRequestHandler handler;
  LocalServerLimits limits;
  std::ostream& errors;
  ConnectionRegistry registry;
  LingeringCloses lingering;
  StreamHub streams;
  ServerContext context;
  Listener listener;                // last: it hands connections to open(), which uses all above
  asio::steady_timer stopping{io};  // the end of a clean stop
  std::mutex run_mutex;
  std::condition_variable ran;  // run() has returned
  bool running = false;
};

LocalServer::LocalServer(const LocalApiServices& services, unsigned short port,
                         std::ostream& errors, LocalServerLimits limits)
    : impl_(std::make_unique<Impl>(services, port, errors, limits)) {}

LocalServer::~LocalServer() = default;

unsigned short LocalServer::port() const {
  return impl_->listener.port();
}

void LocalServer::run() {
  impl_->run();
}

void LocalServer::stop() {
  impl_->stop();
}

void LocalServer::stop_cleanly() {
  impl_->stop_cleanly();
}

}  // namespace quorvant::local_api
