#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "child_process.h"
#include "temp_dir.h"
#include "xvfb_display.h"

// A whole rig on this machine for one test: a private X display, the backend
// emulator, the simulator emulator and the real daemon, each a child process
// that is killed when the test ends, passed or failed. A failed test prints
// every process's output (a passing one too with QUORVANT_E2E_LOGS=1). The
// helpers that start things throw when they fail, which ends the test.
class RigTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override;
  void TearDown() override;

  // The backend emulator on `port` (0: a free port, kept for restarts).
  void start_backend(int port = 0);
  // Stops the backend emulator (as an operator would: SIGTERM) and waits.
  void stop_backend();

  // The simulator emulator with extra command-line `args`.
  void start_sim(const std::vector<std::string>& args = {});
  // Quits the simulator emulator with SIGTERM and waits for it.
  void stop_sim();

  // The daemon, with `rig_id` in its environment (none when empty), talking
  // to the backend emulator, with `args` added to its command line; waits
  // until its local API answers.
  void start_daemon(const std::string& rig_id = "rig-e2e",
                    const std::vector<std::string>& args = {});
  // Stops the daemon as Ctrl+C does and waits for it.
  void stop_daemon();

  // quorvant-replay with `args`, writing the memory file the daemon reads.
  void start_replay(const std::vector<std::string>& args);

  // GET http://127.0.0.1:3009/status as JSON; throws when it fails.
  quorvant::Json status();
  // POSTs `body` to the daemon's `path` ("/command", "/setup"); the status.
  int post_daemon(const std::string& path, const quorvant::Json& body);
  // The backend emulator's admin view; throws when it fails.
  quorvant::Json backend_state();
  // Adds `drivers` (a list of admin driver entries) to the backend's queue.
  void add_drivers(const quorvant::Json& drivers);

  // Polls `condition` every 100 ms until it holds or `timeout` passes; false
  // on time-out. Failures of the polled requests count as "not yet".
  bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

  // The backend requests received on `path` (e.g. "/api/daemon/session/start").
  std::vector<quorvant::Json> backend_requests(const quorvant::Json& state,
                                               const std::string& path);

  // Lines of `process`'s output that contain `text`.
  static int count_lines(const quorvant::testing::ChildProcess& process, const std::string& text);

  // The texts that `output` does not hold in this order (each after the one
  // before it); empty when all are there in order.
  static std::vector<std::string> missing_in_order(const std::string& output,
                                                   const std::vector<std::string>& texts);

  // Posts "enter_car" with `limits` as the session limits, as the overlay does.
  void enter_car(const quorvant::Json& limits);

  std::string api_url() const;
  std::string memory_file() const { return (home_.path() / "sim-memory").string(); }

  quorvant::testing::TempDir home_;
  XvfbDisplay display_;
  int backend_port_ = 0;
  std::optional<quorvant::testing::ChildProcess> backend_;
  std::optional<quorvant::testing::ChildProcess> sim_;
  std::optional<quorvant::testing::ChildProcess> daemon_;
  std::optional<quorvant::testing::ChildProcess> replay_;
  // Processes that have ended, kept for the failure report.
  std::vector<std::string> finished_logs_;
};

// Driving limits of a short session: 0.2 minutes (12 s) with the finish-lap grace.
quorvant::Json short_limits(bool grace = true);
