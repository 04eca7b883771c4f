/*
 * Runs the rig's processes for end-to-end tests and talks to them over loopback HTTP. Start
 * helpers put a child process in its optional member and wait for a line of its output before
 * returning; stop helpers signal it, wait, save its output and empty the member. The backend has
 * to start before the daemon, because the daemon's command line carries the port read from the
 * backend's output. The simulator, the replay and the daemon share one memory file path under the
 * test's home folder.
 */
#include "rig_test.h"

#include <signal.h>
#include <stdlib.h>

#include <iostream>
#include <sstream>
#include <thread>

#include "backend/http_exchange.h"

using namespace quorvant;
using namespace quorvant::backend;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

constexpr char kDaemonUrl[] = "http://127.0.0.1:3009";
constexpr auto kRequestTimeout = 3s;

Json json_of(const HttpResponse& response, const std::string& what) {
  if (response.status != 200) {
    throw std::runtime_error(what + " answered " + std::to_string(response.status));
  }
  return Json::parse(response.body);
}

HttpResponse post_json(const std::string& url, const Json& body) {
  return exchange_http({"POST", url, {{"Content-Type", "application/json"}}, body.dump()},
                       kRequestTimeout);
}

// Takes the optional itself, so a process that was never started, or was stopped and reset, adds
// nothing to the report.
std::string report(const std::string& name, const std::optional<ChildProcess>& process) {
  if (!process) return "";
  return "----- " + name + " stdout -----\n" + process->output() + "----- " + name +
         " stderr -----\n" + process->errors();
}

// The port in the backend emulator's "listening on http://127.0.0.1:PORT" line.
int listening_port(const ChildProcess& backend) {
  const std::string out = backend.output();
  const std::string marker = "listening on http://127.0.0.1:";
  const auto at = out.find(marker);
  if (at == std::string::npos) throw std::runtime_error("the backend emulator did not start");
  // stoi stops at the first character that is not a digit, so "...127.0.0.1:41873" followed by a
  // newline gives 41873.
  return std::stoi(out.substr(at + marker.size()));
}

// Ends the test at once (from any helper) when `done` is false.
void require(bool done, const std::string& what) {
  // An exception leaves the test body too, whereas a GoogleTest ASSERT would only return from the
  // helper it stands in.
  if (!done) throw std::runtime_error(what);
}

}  // namespace

Json short_limits(bool grace) {
  return {{"session_max_minutes", 0.2},
          {"session_max_laps", nullptr},
          {"session_grace_period_finish_lap", grace}};
}

void RigTest::SetUp() {
  // Each test says which rig id the daemon has; none comes from the caller.
  ::unsetenv("RIG_ID");
}

void RigTest::TearDown() {
  // QUORVANT_E2E_LOGS=1 shows the logs of passing tests too.
  if (!HasFailure() && std::getenv("QUORVANT_E2E_LOGS") == nullptr) return;
  // GoogleTest calls this before the fixture's members are destroyed, so output of processes still
  // running can be read here. Logs of stopped ones come first.
  std::ostringstream all;
  for (const auto& log : finished_logs_) all << log;
  all << report("daemon", daemon_) << report("quorvant-replay", replay_)
      << report("sim-emulator", sim_) << report("backend-emulator", backend_);
  std::cerr << all.str() << std::endl;
}

void RigTest::start_backend(int port) {
  backend_.emplace(QUORVANT_BACKEND_EMULATOR_BINARY,
                   std::vector<std::string>{"--port", std::to_string(port)});
  require(backend_->wait_for_output("listening on", 10s), "the backend emulator did not start");
  // Replaces the requested port with the one in use, so after start_backend(0) the URLs built
  // later hold a real port.
  backend_port_ = listening_port(*backend_);
}

// Needs a started backend. backend_port_ keeps its value, so start_backend(backend_port_) brings
// the emulator back where a running daemon expects it.
void RigTest::stop_backend() {
  backend_->send_signal(SIGTERM);
  EXPECT_TRUE(backend_->wait_for_exit(5s).has_value());
  // The report must be taken before reset(), which destroys the process object that holds the
  // output.
  finished_logs_.push_back(report("backend-emulator (stopped)", backend_));
  backend_.reset();
}

void RigTest::start_sim(const std::vector<std::string>& args) {
  std::vector<std::string> all{"--memory", memory_file()};
  all.insert(all.end(), args.begin(), args.end());
  sim_.emplace(QUORVANT_SIM_EMULATOR_BINARY, all,
               std::map<std::string, std::string>{{"DISPLAY", display_.name()}});
  require(sim_->wait_for_output("publishing", 10s), "the simulator emulator did not start");
}

void RigTest::stop_sim() {
  sim_->send_signal(SIGTERM);
  // A time-out gives an empty optional, which differs from 0, so this one check covers both a
  // process that hangs and a non-zero exit code.
  EXPECT_EQ(sim_->wait_for_exit(5s), 0);
  finished_logs_.push_back(report("sim-emulator (stopped)", sim_));
  sim_.reset();
}

void RigTest::start_daemon(const std::string& rig_id, const std::vector<std::string>& args) {
  std::map<std::string, std::string> env{{"HOME", home_.path().string()},
                                         {"USERPROFILE", home_.path().string()},
                                         {"DISPLAY", display_.name()},
                                         {"QUORVANT_SIM_MEMORY", memory_file()}};
  // Without a rig id the variable is left out altogether, not set to an empty string; SetUp() has
  // removed any inherited one.
  if (!rig_id.empty()) env["RIG_ID"] = rig_id;
  std::vector<std::string> all{"--api-url", api_url()};
  all.insert(all.end(), args.begin(), args.end());
  daemon_.emplace(QUORVANT_DAEMON_BINARY, all, env);
  // Its own line, not just an answer on the port: another program could hold it.
  require(daemon_->wait_for_output("Started local telemetry API on port 3009", 10s),
          "the daemon's local API did not start (is port 3009 taken?)");
  // The output line proves which program started; this second wait proves that requests are
  // answered. Refused connections meanwhile count as "not yet" inside eventually().
  require(eventually([&] { return status().is_object(); }, 10s),
          "the daemon's local API never answered");
}

void RigTest::stop_daemon() {
  daemon_->send_signal(SIGINT);
  EXPECT_EQ(daemon_->wait_for_exit(10s), 0);
  finished_logs_.push_back(report("daemon (stopped)", daemon_));
  daemon_.reset();
}

void RigTest::start_replay(const std::vector<std::string>& args) {
  replay_.emplace(QUORVANT_REPLAY_BINARY, args,
                  std::map<std::string, std::string>{{"QUORVANT_SIM_MEMORY", memory_file()}});
  require(replay_->wait_for_output("Playing", 10s), "quorvant-replay did not start");
}

std::string RigTest::api_url() const {
  return "http://127.0.0.1:" + std::to_string(backend_port_) + "/api/daemon";
}

Json RigTest::status() {
  return json_of(
      exchange_http({"GET", std::string(kDaemonUrl) + "/status", {}, ""}, kRequestTimeout),
      "GET /status");
}

// Unlike status(), this does not throw on an answer other than 200, so a test can check for a
// refusal.
int RigTest::post_daemon(const std::string& path, const Json& body) {
  return post_json(kDaemonUrl + path, body).status;
}

Json RigTest::backend_state() {
  const std::string url = "http://127.0.0.1:" + std::to_string(backend_port_) + "/admin/state";
  return json_of(exchange_http({"GET", url, {}, ""}, kRequestTimeout), "GET /admin/state");
}

void RigTest::add_drivers(const Json& drivers) {
  const std::string url = "http://127.0.0.1:" + std::to_string(backend_port_) + "/admin/drivers";
  // Called only for its check: an answer other than 200 throws, and the parsed reply is dropped.
  json_of(post_json(url, {{"drivers", drivers}}), "POST /admin/drivers");
}

bool RigTest::eventually(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    try {
      if (condition()) return true;
    } catch (const std::exception&) {
      // not yet: a process still starting or just restarted
    }
    // The deadline is checked after the condition, so the condition is tried at least once even
    // with a zero timeout. A slow condition can make the whole wait longer than `timeout`.
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
}

std::vector<Json> RigTest::backend_requests(const Json& state, const std::string& path) {
  std::vector<Json> found;
  for (const auto& request : state.at("requests")) {
    if (request.at("path") == path) found.push_back(request);
  }
  return found;
}

int RigTest::count_lines(const ChildProcess& process, const std::string& text) {
  std::istringstream lines(process.output());
  int count = 0;
  // The comparison adds 0 or 1, so a line holding the text twice counts once.
  for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
  return count;
}

std::vector<std::string> RigTest::missing_in_order(const std::string& output,
                                                   const std::vector<std::string>& texts) {
  std::vector<std::string> missing;
  std::size_t from = 0;
  for (const auto& text : texts) {
    const auto at = output.find(text, from);
    if (at == std::string::npos) {
      // `from` stays put when a text is missing, so later texts are still searched from the last
      // match. With output "a c b" and texts a, b, c: a matches at 0, b at 4, then c is not found
      // after 5, and the result is {c}.
      missing.push_back(text);
    } else {
      from = at + text.size();
    }
  }
  return missing;
}

void RigTest::enter_car(const Json& limits) {
  const int answer =
      post_daemon("/command", {{"command", "enter_car"}, {"args", {{"sessionLimits", limits}}}});
  require(answer == 200, "POST /command enter_car answered " + std::to_string(answer));
}
