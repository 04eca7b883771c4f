/*
 * Runs Xvfb as a child process, takes the display name from what it prints, and ends it with
 * SIGTERM and a short wait.
 */
#include "xvfb_display.h"

#include <signal.h>

#include <stdexcept>
#include <thread>

using namespace quorvant;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

// Xvfb writes the number of the display it took, and a line end, once it
// accepts connections.
std::string display_number(const ChildProcess& server) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out = server.output();
    // Output can arrive in pieces: a lone "1" may be the start of "12", so only the line end
    // proves the number complete.
    if (const auto end = out.find('\n'); end != std::string::npos) return out.substr(0, end);
    std::this_thread::sleep_for(10ms);
  }
  throw std::runtime_error("Xvfb did not start: " + server.errors());
}

}  // namespace

// server_ is declared before name_, so it is already running when its output is read.
XvfbDisplay::XvfbDisplay()
    : server_(QUORVANT_XVFB_BINARY,
              {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}),
      name_(":" + display_number(server_)) {}

XvfbDisplay::~XvfbDisplay() {
  server_.send_signal(SIGTERM);
  server_.wait_for_exit(std::chrono::seconds(2));
}
