#pragma once

// What the harnesses that talk to a live local API server share: the server
// on its own thread, and one connection that must end within its limits.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "local_api/local_server.h"
#include "local_api_world.h"
#include "raw_client.h"

namespace quorvant::testing {

// A server on a free loopback port, with fakes for everything it reaches,
// served on its own thread; stopped and joined when the process ends.
class ServedLocalApi {
 public:
  explicit ServedLocalApi(const local_api::LocalServerLimits& limits)
      : server_(world_.services(), 0, errors_, limits) {
    thread_ = std::thread([this] { server_.run(); });
  }
  ~ServedLocalApi() {
    server_.stop();
    thread_.join();
  }
  ServedLocalApi(const ServedLocalApi&) = delete;
  ServedLocalApi& operator=(const ServedLocalApi&) = delete;

  unsigned short port() const { return server_.port(); }
  LocalApiWorld& world() { return world_; }

 private:
  LocalApiWorld world_;
  std::ostream errors_{nullptr};  // what the server reports about clients is not looked at
  local_api::LocalServer server_;
  std::thread thread_;
};

// Sends `head` then `bytes` on one connection, ends its sending side and reads
// until the server closes. A reset is an end too; only a connection held past
// every limit of the server (the client's own wait is 5 s) is a fault.
inline void exchange_within_limits(unsigned short port, std::string_view head,
                                   std::string_view bytes) {
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::now();
  try {
    RawClient client(port);
    if (!head.empty()) client.send(head);
    client.send(bytes);
    client.close_sending();
    client.read_to_close();
  } catch (const std::runtime_error& error) {
    if (std::chrono::steady_clock::now() - start > 4s) {
      std::fprintf(stderr, "server held the connection: %s\n", error.what());
      std::abort();
    }
  }
}

}  // namespace quorvant::testing
