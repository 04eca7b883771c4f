#include "local_api/run_local_server.h"

#include <fmt/format.h>

#include <boost/system/system_error.hpp>
#include <exception>
#include <string_view>

namespace quorvant::local_api {

namespace {

void report_listen_failure(std::ostream& errors, unsigned short port, std::string_view why) {
  errors << fmt::format("Local telemetry API cannot listen on port {}: {}\n", port, why)
         << std::flush;
}

}  // namespace

std::unique_ptr<LocalServer> start_local_server(const LocalApiServices& services,
                                                std::ostream& errors, unsigned short port) {
  std::unique_ptr<LocalServer> server;
  try {
    server = std::make_unique<LocalServer>(services, port, errors);
  } catch (const boost::system::system_error& failure) {
    // The system's own words: what() adds the library's source file and function.
    report_listen_failure(errors, port, failure.code().message());
    return nullptr;
  } catch (const std::exception& failure) {
    report_listen_failure(errors, port, failure.what());
    return nullptr;
  }
  services.logger.info(fmt::format("Started local telemetry API on port {}", server->port()));
  return server;
}

void run_local_server(const LocalApiServices& services, std::ostream& errors) {
  if (auto server = start_local_server(services, errors)) server->run();
}

}  // namespace quorvant::local_api
