#pragma once

#include <memory>
#include <mutex>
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

// The daemon's local telemetry API over its life: started and served on a
// thread of its own, stopped cleanly as the daemon exits.
class LocalApiLifetime {
 public:
  // Starts the server on port 3009 and serves on the calling thread (a
  // thread of its own) until stop(). Returns at once when the port cannot be
  // bound; the daemon then runs on without a local API.
  void run(const LocalApiServices& services, std::ostream& errors);

  // Closes the streams cleanly and stops the server (LocalServer::
  // stop_cleanly), from the exiting thread; a server not yet started never
  // starts. The server itself is kept: the process is about to end.
  void stop();

 private:
  std::mutex mutex_;
  std::unique_ptr<LocalServer> server_;
  bool stopping_ = false;
};

}  // namespace quorvant::local_api
