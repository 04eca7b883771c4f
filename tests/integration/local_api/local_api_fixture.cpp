/*
 * Starts a server around the fakes and runs it on a second thread, while the test thread talks to
 * it through real connections to its port. The server must exist before the thread that runs it,
 * and the thread must be joined before the server and the fakes are destroyed.
 */
#include "local_api_fixture.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;
using namespace quorvant::testing;

LocalApiTest::LocalApiTest() : LocalApiTest(short_limits()) {}

LocalApiTest::LocalApiTest(const LocalServerLimits& limits) {
  const LocalApiServices services{state, snapshots, loader, commands,
                                  kicks, workers,   clock,  Logger(log, kDaemonLogger)};
  // Port 0 lets the system choose a free one, so the number has to be asked for afterwards.
  server = std::make_unique<LocalServer>(services, 0, errors, limits);
  port = server->port();
  thread_ = std::thread([this] { server->run(); });
}

LocalApiTest::~LocalApiTest() {
  stop_server();
}

LocalServerLimits LocalApiTest::short_limits() {
  LocalServerLimits limits;
  limits.head_time = std::chrono::milliseconds(150);
  limits.body_time = std::chrono::milliseconds(150);
  limits.write_time = std::chrono::milliseconds(1000);
  limits.linger_time = std::chrono::milliseconds(100);
  return limits;
}

LocalServerLimits LocalApiTest::patient_limits(std::size_t connections) {
  LocalServerLimits limits;
  limits.head_time = limits.body_time = std::chrono::minutes(2);
  limits.write_time = limits.linger_time = std::chrono::minutes(2);
  limits.max_connections = connections;
  return limits;
}

void LocalApiTest::stop_server() {
  // After a join the thread is no longer joinable, so the destructor may call this again after
  // reported_errors.
  if (!thread_.joinable()) return;
  server->stop();
  thread_.join();
}

std::string LocalApiTest::reported_errors() {
  stop_server();
  return errors.str();
}

std::string LocalApiTest::get(std::string_view target) {
  return round_trip(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

RawAnswer LocalApiTest::post(std::string_view target, std::string_view body) {
  return split_answer(round_trip(port, request_with_body("POST", target, body)));
}
