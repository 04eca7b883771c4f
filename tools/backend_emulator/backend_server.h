#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backend_emulator/backend_emulator.h"

namespace quorvant::backend_emulator {

// The backend emulator's HTTP/1.1 server on 127.0.0.1: every connection is
// served concurrently on one thread (the daemon overlaps its requests), one
// request per connection, answered as JSON and closed.
class BackendServer {
 public:
  // Listens on `port` (0: a free port). `on_request` sees one line per
  // request worth logging. Throws boost::system::system_error when the port
  // cannot be bound.
  BackendServer(BackendEmulator& backend, unsigned short port,
                std::function<void(const std::string&)> on_request);
  ~BackendServer();
  BackendServer(const BackendServer&) = delete;
  BackendServer& operator=(const BackendServer&) = delete;

  unsigned short port() const;

  // Serves until SIGINT or SIGTERM arrives.
  void run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvant::backend_emulator
