// sim-emulator: a stand-in for the racing simulator on Linux, for the demo
// and the end-to-end tests.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/interrupt.h"
#include "sim_emulator/presence_signals.h"
#include "sim_emulator/sim_emulator.h"
#include "sim_emulator/sim_options.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::sim_emulator;

// Exit status is 2 for bad options, 1 when the emulator fails while running, and 0 after help or a
// requested stop.
int main(int argc, char** argv) {
  SimOptions options;
  try {
    const char* memory = std::getenv("QUORVANT_SIM_MEMORY");
    // An unset variable becomes nullopt, because building a std::string from a null pointer is not
    // allowed.
    options = parse_sim_options(std::vector<std::string>(argv + 1, argv + argc),
                                memory ? std::optional<std::string>(memory) : std::nullopt);
  } catch (const std::exception& bad) {
    std::cerr << "sim-emulator: " << bad.what() << "\n\n" << sim_usage();
    return 2;
  }
  if (options.show_help) {
    std::cout << sim_usage();
    return 0;
  }

  StopSignal stop;
  std::atomic<PresenceRequest> presence{PresenceRequest::none};
  // Must come before the interrupt handler is installed, since it blocks SIGINT and SIGTERM for
  // the threads created later.
  watch_presence_signals(presence);
  install_interrupt_handler(stop);

  const auto started = std::chrono::steady_clock::now();
  auto log = [started](const std::string& line) {
    const double at =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    fmt::print("[sim {:8.3f}] {}\n", at, line);
    // Flushed per line so a reader on a pipe sees each event at once, not when the buffer fills.
    std::fflush(stdout);
  };
  try {
    SimEmulator(options, log).run(stop, presence);
  } catch (const std::exception& failure) {
    std::cerr << "sim-emulator: " << failure.what() << "\n";
    return 1;
  }
  log("Simulator emulator stopped");
  return 0;
}
