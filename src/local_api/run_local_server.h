#pragma once

#include <memory>
#include <ostream>

#include "local_api/local_api_services.h"
#include "local_api/local_server.h"

namespace quorvant::local_api {

// The port of the local telemetry API.
inline constexpr unsigned short kLocalApiPort = 3009;

// Creates the local telemetry API's server on `port` and logs "Started local
// telemetry API on port {port}" once it listens. When the port cannot be
// bound, reports that on `errors` and returns nullptr (nothing is logged).
std::unique_ptr<LocalServer> start_local_server(const LocalApiServices& services,
                                                std::ostream& errors,
                                                unsigned short port = kLocalApiPort);

// `run_local_server`: starts the server on port 3009 and serves on the calling
// thread (a thread of its own) until the process ends. Returns only when the
// port cannot be bound; the daemon then runs on without a local API.
void run_local_server(const LocalApiServices& services, std::ostream& errors);

}  // namespace quorvant::local_api
