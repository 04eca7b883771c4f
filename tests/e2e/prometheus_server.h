#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "child_process.h"

// A real Prometheus (Debian's package) for one test: its own data folder,
// one job "rig" that scrapes the daemon's /metrics on 3009 every second, its
// HTTP API on a free loopback port. Killed when the object goes.
class PrometheusServer {
 public:
  // Starts it under `folder` and waits until it is ready; throws when it
  // cannot be started.
  explicit PrometheusServer(const std::filesystem::path& folder);

  // The value of the instant query `query` (PromQL) now; nullopt when its
  // result is empty. Throws when Prometheus does not answer.
  std::optional<double> value(const std::string& query) const;

  const quorvant::testing::ChildProcess& process() const { return *process_; }

 private:
  int port_ = 0;
  std::optional<quorvant::testing::ChildProcess> process_;
};
