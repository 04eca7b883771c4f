/*
 * Turns command-line arguments and one environment value into SimOptions, starting from the
 * defaults and overwriting them from left to right. Flags without a value are handled first; what
 * remains is read as an option followed by its value. Errors leave as exceptions, so a caller gets
 * either complete settings or none.
 */
#include "sim_emulator/sim_options.h"

#include <stdexcept>

namespace quorvant::sim_emulator {

namespace {

// The whole text must be a number above zero. For "20s" std::stod reads two of three characters,
// so the length check rejects it. Empty text passes that check with 0 equal to 0, but fails
// because value is still 0.
double positive_number(const std::string& option, const std::string& text) {
  std::size_t used = 0;
  double value = 0.0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Written as a negated comparison so that NaN, which compares false with everything, is rejected
  // too.
  if (used != text.size() || !(value > 0.0)) {
    throw std::invalid_argument(option + " needs a positive number, not \"" + text + "\"");
  }
  return value;
}

}  // namespace

SimOptions parse_sim_options(const std::vector<std::string>& args,
                             const std::optional<std::string>& env_memory) {
  SimOptions options;
  // A variable that is set but empty counts as unset.
  options.memory_file = env_memory && !env_memory->empty() ? *env_memory : "/dev/shm/quorvant-sim";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") {
      // Parsing goes on after the help flag, so a bad option later in the line still throws.
      options.show_help = true;
      continue;
    }
    if (option == "--never-moves") {
      options.car.never_moves = true;
      continue;
    }
    // As the last argument, an unknown flag and a known option lacking its value look the same
    // here, hence the double message.
    if (i + 1 >= args.size())
      throw std::invalid_argument("unknown option or missing value: " + option);
    // The next argument is taken whatever it looks like, even if it begins with dashes. When an
    // option is given twice the last one wins.
    const std::string& value = args[++i];
    if (option == "--memory") {
      options.memory_file = value;
    } else if (option == "--track") {
      options.session.track = value;
    } else if (option == "--layout") {
      options.session.layout = value;
    } else if (option == "--car") {
      options.session.car = value;
    } else if (option == "--driver") {
      options.session.driver = value;
    } else if (option == "--lap-seconds") {
      options.car.lap_seconds = positive_number(option, value);
    } else if (option == "--ignition-key") {
      options.car.ignition_key = value;
    } else {
      throw std::invalid_argument("unknown option: " + option);
    }
  }
  return options;
}

std::string sim_usage() {
  // The band, hold time and defaults quoted here are plain text; keep them in step with car.cpp
  // and CarSettings.
  return R"(sim-emulator: a stand-in for the racing simulator on Linux.

Publishes the simulator's telemetry memory at 60 Hz and opens a window titled
"iRacing.com Simulator" on the X display in DISPLAY. Clicking the DRIVE button
(95..125 px below the window's top, at its centre) puts the car on track; the
car then laps. The ignition key cuts the engine; Escape held 2 s returns to the
garage. Every key and click received is logged on standard output.

Options:
  --memory FILE        telemetry memory file (default: $QUORVANT_SIM_MEMORY,
                       else /dev/shm/quorvant-sim)
  --track NAME         track display name
  --layout NAME        track layout (configuration) name
  --car NAME           car name
  --driver NAME        driver name
  --lap-seconds S      length of a flying lap in seconds (default 20)
  --ignition-key KEY   the key that toggles the engine (default i)
  --never-moves        the driver gets in but never drives off

Signals: SIGUSR1 makes the simulator quit (memory and window go away, the
process stays), SIGUSR2 brings it back; SIGINT/SIGTERM end the program.
)";
}

}  // namespace quorvant::sim_emulator
