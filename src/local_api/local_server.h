#pragma once

#include <memory>
#include <ostream>

#include "local_api/local_api_services.h"
#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

// The local telemetry API's HTTP server: TCP on every IPv4 interface, served
// on the one thread that runs it. Requests are handled one at a time, in the
// order they are whole; the reading of requests and the writing of answers
// of all open connections go on meanwhile, so a slow, silent or non-reading
// client holds back no other. No access log; failures that concern one
// client are reported on the error stream with its address.
class LocalServer {
 public:
  // Listens on `port` (0: a free port, for tests) of every IPv4 interface,
  // with address reuse and a listen backlog of 5. Throws
  // boost::system::system_error when the port cannot be bound.
  LocalServer(const LocalApiServices& services, unsigned short port, std::ostream& errors,
              LocalServerLimits limits = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // The port it listens on.
  unsigned short port() const;

  // Serves connections on the calling thread until stop().
  void run();

  // Makes run() return promptly, whatever the clients are doing; safe from
  // any thread, also before run() has begun.
  void stop();

  // Stops as the daemon exits: no new connection is taken, every WebSocket
  // gets a close frame (1001) and every event stream the rest of its last
  // event, then the server stops. Returns once run() has returned, or after
  // the stop time (and a little) at most, so the exit is never held longer.
  // From another thread than run()'s.
  void stop_cleanly();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvant::local_api
