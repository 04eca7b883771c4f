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

void LocalApiLifetime::run(const LocalApiServices& services, std::ostream& errors) {
  auto server = start_local_server(services, errors);
  if (!server) return;
  LocalServer* serving = nullptr;
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    server_ = std::move(server);
    serving = server_.get();
  }
  serving->run();
}

void LocalApiLifetime::stop() {
  LocalServer* serving = nullptr;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    serving = server_.get();
  }
  if (serving != nullptr) serving->stop_cleanly();
}

}  // namespace quorvant::local_api
