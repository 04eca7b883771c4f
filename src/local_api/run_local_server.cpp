/*
 * Starts the local API server and runs it on the calling thread, turning a failure to start into a
 * line on the error stream and a null pointer.
 */
#include "local_api/run_local_server.h"

#include <fmt/format.h>

#include <exception>

namespace quorvant::local_api {

std::unique_ptr<LocalServer> start_local_server(const LocalApiServices& services,
                                                std::ostream& errors, unsigned short port) {
  std::unique_ptr<LocalServer> server;
  try {
    // The constructor already binds and listens, so a port in use fails here, before run().
    server = std::make_unique<LocalServer>(services, port, errors);
  } catch (const std::exception& failure) {
    errors << fmt::format("Local telemetry API cannot listen on port {}: {}\n", port,
                          failure.what())
           << std::flush;
    return nullptr;
  }
  // Asks the server for its port, since `port` may be 0.
  services.logger.info(fmt::format("Started local telemetry API on port {}", server->port()));
  return server;
}

void run_local_server(const LocalApiServices& services, std::ostream& errors) {
  if (auto server = start_local_server(services, errors)) server->run();
}

}  // namespace quorvant::local_api
