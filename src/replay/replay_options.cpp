/*
 * Turns the program's arguments into one ReplayOptions in a single pass from left to right. The
 * scan handles bare flags itself and hands an option with a value to take_value, which stores it
 * or returns an error text. The first error ends the pass, as does a request for help or the
 * version. Rules that span several arguments are tested after the loop, so options and file names
 * may come in any order.
 */
#include "replay/replay_options.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace quorvant::replay {

namespace {

// The whole text must be the number: "2x", " 2" and an empty text give nullopt. std::from_chars
// also reads "inf" and "nan", which the isfinite test turns away.
std::optional<double> number_in(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A number that does not fit 32 bits is an error here too, not cut to size.
std::optional<std::int32_t> whole_number_in(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// Starts from fresh options, so nothing read before the error reaches the caller.
ReplayOptions failed(std::string error) {
  ReplayOptions options;
  options.action = ReplayAction::usage_error;
  options.error = std::move(error);
  return options;
}

// Reads option `name`'s value into `options`; an error text, or "" when fine.
std::string take_value(ReplayOptions& options, const std::string& name, const std::string& value) {
  if (name == "--speed") {
    if (value == "max") {
      // 0 stands for "max" and cannot be typed as a number, since "0" is below kSlowestSpeed and
      // refused.
      options.speed = 0;
      return "";
    }
    const auto speed = number_in(value);
    if (!speed || *speed < kSlowestSpeed || *speed > kFastestSpeed) {
      return fmt::format("--speed takes 0.25 to 16 or max, not \"{}\"", value);
    }
    options.speed = *speed;
  } else if (name == "--from") {
    const auto seconds = number_in(value);
    if (!seconds || *seconds < 0 || *seconds > kLatestFrom) {
      return fmt::format("--from takes seconds from 0 to 1e9, not \"{}\"", value);
    }
    options.from_seconds = *seconds;
  } else {
    // N, or N@K for the K-th lap N (a lap number begins again in a new session).
    const std::size_t at = value.find('@');
    // Without an "@", substr takes the whole text and the occurrence is 1. "3@2" gives lap 3,
    // occurrence 2; "3@" and "3@2@1" fail because what follows the first "@" must be a whole
    // number.
    const auto lap = whole_number_in(value.substr(0, at));
    const auto occurrence = at == std::string::npos ? std::optional<std::int32_t>(1)
                                                    : whole_number_in(value.substr(at + 1));
    if (!lap || *lap < 0 || !occurrence || *occurrence < 1) {
      return fmt::format("--lap takes a lap number N or N@K (its K-th start), not \"{}\"", value);
    }
    options.lap = *lap;
    options.lap_occurrence = *occurrence;
  }
  return "";
}

}  // namespace

ReplayOptions scan_replay_options(const std::vector<std::string>& args) {
  ReplayOptions options;
  bool info = false;
  // Starts at 1 to pass over the program path.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returns at once, so help needs no file name and ignores what follows; an error further left
    // still wins.
    if (arg == "--help" || arg == "-h") {
      options.action = ReplayAction::help;
      return options;
    }
    if (arg == "--version") {
      options.action = ReplayAction::version;
      return options;
    }
    if (arg == "--info") {
      info = true;
    } else if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--speed" || arg == "--from" || arg == "--lap") {
      // The next argument is taken as the value whatever it looks like: "--speed --loop" fails on
      // the value "--loop". When an option is repeated, the last value holds.
      if (i + 1 == args.size()) return failed(arg + " needs a value");
      const std::string error = take_value(options, arg, args[++i]);
      if (!error.empty()) return failed(error);
    } else if (arg.starts_with("--")) {
      return failed("unknown option " + arg);
    } else {
      // An argument with a single dash, other than "-h", lands here as a file name.
      options.files.push_back(arg);
    }
  }
  if (options.files.empty()) return failed("no recording file given");
  if (options.from_seconds && options.lap) return failed("--from and --lap do not go together");
  if (info) options.action = ReplayAction::info;
  return options;
}

// The ranges and the default speed are written out in this text and, for the ranges, in
// take_value's messages, so a change to the constants has to be made there as well.
std::string replay_usage() {
  return R"(Usage: quorvant-replay FILE... [--speed X] [--from SECONDS | --lap N[@K]] [--loop]
       quorvant-replay --info FILE...

Plays recordings of quorvant-daemon --record as the simulator: a daemon (run it
without a rig id, so it posts nothing and opens no session) and the overlays
see the recorded session. Files are played in the order given.

  --speed X        recorded seconds per second: 0.25 to 16, or max (default 1)
  --from SECONDS   start this many seconds into the recording (0 to 1e9)
  --lap N[@K]      start where the player's lap N began (the K-th time it
                   did: --info lists a lap number that begins again as N@K)
  --loop           play again from the start at the end, until Ctrl+C
  --info           print what the recording holds and play nothing:
                   duration, frames, drops, track, car, session-info
                   revisions, the player's laps and the daemon's decisions
  --help, --version

On Linux it writes the memory file the daemon reads (QUORVANT_SIM_MEMORY,
default /dev/shm/quorvant-sim); on Windows it makes the simulator's shared
memory, and refuses to start while a simulator or another replay runs.
)";
}

}  // namespace quorvant::replay
