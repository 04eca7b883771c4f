#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "local_api/local_server.h"
#include "local_api_world.h"
#include "raw_client.h"

// A local API server on a free port, with fakes for everything it reaches,
// served on its own thread. Its time limits are short, so the tests of slow
// clients take tens of milliseconds.
class LocalApiTest : public ::testing::Test, protected LocalApiWorld {
 protected:
  LocalApiTest();
  explicit LocalApiTest(const quorvant::local_api::LocalServerLimits& limits);
  ~LocalApiTest() override;

  static quorvant::local_api::LocalServerLimits short_limits();
  // Limits no test waits out, with room for `connections`: what a slow client
  // then holds back shows as a test that fails, not as a delay.
  static quorvant::local_api::LocalServerLimits patient_limits(std::size_t connections);

  // Stops the server and waits for its thread, so that what it reported on
  // its error stream can be read.
  void stop_server();
  std::string reported_errors();

  std::string get(std::string_view target);
  quorvant::testing::RawAnswer get_answer(std::string_view target) {
    return quorvant::testing::split_answer(get(target));
  }
  quorvant::testing::RawAnswer post(std::string_view target, std::string_view body);

  std::unique_ptr<quorvant::local_api::LocalServer> server;
  unsigned short port = 0;

 private:
  std::thread thread_;
};
