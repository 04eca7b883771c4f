// quorvant-replay: plays recordings of the daemon as the simulator, or
// prints what they hold (--info).

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/interrupt.h"
#include "recording/recording_error.h"
#include "recording/recording_reader.h"
#include "replay/played_memory.h"
#include "replay/player.h"
#include "replay/recording_file.h"
#include "replay/recording_info.h"
#include "replay/recording_timeline.h"
#include "replay/replay_options.h"
#include "telemetry_writer/simulator_memory.h"

using namespace quorvant;
using namespace quorvant::replay;

namespace {

constexpr char kProgramName[] = "quorvant-replay";

// Gives the exit status for a failure at run time, 1; main returns 2 for wrong usage.
int fail(const std::string& message) {
  std::cerr << kProgramName << ": " << message << "\n";
  return 1;
}

// Opens every file; the first that cannot be read ends the program.
std::vector<std::unique_ptr<RecordingFile>> open_files(const std::vector<std::string>& names) {
  std::vector<std::unique_ptr<RecordingFile>> files;
  for (const std::string& name : names) {
    try {
      files.push_back(open_recording_file(name));
    } catch (const std::exception& error) {
      // Puts the file's name in front of the reason. The new exception is a plain runtime_error,
      // so main's handler reports it, not the RecordingError one in play().
      throw std::runtime_error(name + ": " + error.what());
    }
  }
  return files;
}

int print_info(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // Compares addresses, not text, so a name given twice still gets its blank line.
    if (&name != &names.front()) std::cout << "\n";
    try {
      recording::RecordingReader file(name);
      print_recording_info(name, file, std::cout);
    } catch (const std::exception& error) {
      // Sends out what was already printed before the error goes to std::cerr, so the two appear
      // in order on a terminal. Later files are not looked at.
      std::cout.flush();
      return fail(name + ": " + error.what());
    }
  }
  return 0;
}

// {:g} drops trailing zeros: 1.0 gives "1x" and 0.25 gives "0.25x".
std::string speed_text(double speed) {
  return speed <= 0 ? "max" : fmt::format("{:g}x", speed);
}

int play(const ReplayOptions& options) {
  // Opens the files before the simulator's place is claimed, so an unreadable file ends the run
  // without touching that place.
  RecordingTimeline timeline(open_files(options.files));
  platform::ProcessEnvironment environment;
  // One replay per memory place, for the whole run: its blocks come and go.
  const auto claim = telemetry_writer::claim_simulator_place(environment);
  platform::StopSignal stop;
  platform::install_interrupt_handler(stop);
  platform::SystemClock clock;
  // The lambda keeps a reference to environment, which therefore has to be declared before memory
  // and so outlive it.
  PlayedMemory memory(
      [&](std::size_t size) { return telemetry_writer::make_simulator_memory(size, environment); });
  PlayOptions play_options;
  play_options.speed = options.speed;
  play_options.from_seconds = options.from_seconds;
  play_options.lap = options.lap;
  play_options.lap_occurrence = options.lap_occurrence;
  play_options.loop = options.loop;
  Player player(timeline, memory, clock, stop, play_options);
  // Flushed at once, because play() may run for as long as the recording and the line should be
  // seen before it starts.
  std::cout << fmt::format("Playing {} file{} ({:.1f} s) at {} into {}{}\n", timeline.size(),
                           timeline.size() == 1 ? "" : "s",
                           static_cast<double>(timeline.duration_ns()) / 1e9,
                           speed_text(options.speed),
                           telemetry_writer::simulator_memory_place(environment),
                           options.loop ? ", looping" : "")
            << std::flush;
  // Catches only a damaged recording, where current_file() tells which name to report. Any other
  // exception goes on to main and is printed without a file name. The player is declared outside
  // the try block so that the handler can still ask it.
  try {
    player.play();
  } catch (const recording::RecordingError& error) {
    return fail(options.files[player.current_file()] + ": " + error.what());
  }
  // play() returns both on an interrupt and at the end; the stop signal tells them apart. Either
  // way the exit status is 0.
  std::cout << (stop.raised() ? "Stopped.\n" : "End of the recording.\n") << std::flush;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ReplayOptions options = scan_replay_options(platform::command_line_arguments(argc, argv));
  try {
    switch (options.action) {
      case ReplayAction::help:
        std::cout << replay_usage();
        return 0;
      case ReplayAction::version:
        std::cout << kProgramName << " " << QUORVANT_VERSION << "\n";
        return 0;
      case ReplayAction::usage_error:
        std::cerr << kProgramName << ": " << options.error << " (see --help)\n";
        return 2;
      case ReplayAction::info:
        return print_info(options.files);
      case ReplayAction::play:
        return play(options);
    }
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  // Each action above returns, so this is reached only by a value outside the enumeration.
  return 0;
}
