// backend-emulator: a stand-in for the backend API with a driver queue, for
// the demo and the end-to-end tests.
#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "backend_emulator/backend_emulator.h"
#include "backend_emulator/backend_server.h"
#include "backend_emulator/iso_time.h"

using namespace quorvant;
using namespace quorvant::backend_emulator;
using namespace quorvant::platform;

namespace {

constexpr char kUsage[] = R"(backend-emulator: a stand-in for the rig's backend API.

Serves the daemon's requests under /api/daemon (session status, start, end,
advance, missed, telemetry, laps) from a driver queue, on 127.0.0.1.

Admin API (JSON):
  POST /admin/drivers  {"drivers": [{"name": "Ana",
                          "session_limits": {"session_max_minutes": 5},
                          "personal_best_ms": 91234,
                          "activated_seconds_ago": 0}]}
                       adds drivers at the back; the first waiting driver is
                       activated at once when the rig is free
  GET  /admin/state    the active session, the queue, the finished sessions,
                       the laps, the last telemetry body, and the last 500
                       requests received (telemetry bodies left out)

Options:
  --port N             port to listen on (default 3008; 0 picks a free one)
  --driver NAME        queue a driver at start (repeatable)
  --minutes M          session length of the drivers given with --driver (default 10)
)";

// The defaults are also written out in kUsage, so change both together.
struct Options {
  unsigned short port = 3008;
  std::vector<std::string> drivers;
  double minutes = 10.0;
};

// Every option except help takes the next argument as its value. Bad numbers throw from std::stoi
// or std::stod, and main() reports them like the exceptions thrown here, with the usage text and
// exit code 2.
Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    // For the last argument this check runs before the name is looked at, so a lone "--port" and a
    // misspelt option both end here; the message covers both cases.
    if (i + 1 >= argc) throw std::invalid_argument("missing value or unknown option: " + option);
    const std::string value = argv[++i];
    if (option == "--port") {
      // Read as an int so that the range can be checked before narrowing: 70000 is refused here,
      // while the cast alone would turn it into 4464.
      const int port = std::stoi(value);
      if (port < 0 || port > 65535) throw std::invalid_argument("bad port: " + value);
      options.port = static_cast<unsigned short>(port);
    } else if (option == "--driver") {
      options.drivers.push_back(value);
    } else if (option == "--minutes") {
      options.minutes = std::stod(value);
    } else {
      throw std::invalid_argument("unknown option: " + option);
    }
  }
  return options;
}

void log_line(Clock& clock, const std::string& text) {
  fmt::print("[{}] {}\n", iso_time(clock.now()), text);
  // When stdout is a pipe or a file it is normally block-buffered, so without the flush a reader
  // would see the lines late.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse(argc, argv);
  } catch (const std::exception& bad) {
    std::cerr << "backend-emulator: " << bad.what() << "\n\n" << kUsage;
    return 2;
  }
  // Declared before the emulator and the server's log callback, which both hold references to it
  // and must not outlive it.
  SystemClock clock;
  BackendEmulator backend(clock);
  Json drivers = Json::array();
  // Built after all options are parsed, so --minutes applies to every --driver, whether it comes
  // before or after them.
  for (const auto& name : options.drivers) {
    drivers.push_back(
        {{"name", name}, {"session_limits", {{"session_max_minutes", options.minutes}}}});
  }
  // The drivers take the same path as an admin request over HTTP, so they get the same checks and
  // the first one is activated at once.
  if (!drivers.empty())
    backend.handle({"POST", "/admin/drivers", "", Json{{"drivers", drivers}}.dump()});

  try {
    // Binding happens in this constructor, so a port already in use ends in the catch below with
    // exit code 1.
    BackendServer server(backend, options.port,
                         [&clock](const std::string& line) { log_line(clock, line); });
    // The port is asked from the server because --port 0 leaves the choice to the system. The
    // socket is already listening when this line appears, so a script can wait for it before
    // connecting.
    log_line(clock, fmt::format("Backend emulator listening on http://127.0.0.1:{} "
                                "(daemon API /api/daemon, admin /admin/state)",
                                server.port()));
    server.run();
  } catch (const std::exception& failure) {
    std::cerr << "backend-emulator: " << failure.what() << "\n";
    return 1;
  }
  log_line(clock, "Backend emulator stopped");
  return 0;
}
