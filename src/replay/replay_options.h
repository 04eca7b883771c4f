#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant::replay {

// What quorvant-replay was asked to do.
enum class ReplayAction { play, info, help, version, usage_error };

struct ReplayOptions {
  ReplayAction action = ReplayAction::play;
  std::vector<std::string> files;  // in the order given (UTF-8)
  // Recorded time per second played: 0.25 to 16; 0 plays as fast as it can.
  double speed = 1.0;
  std::optional<double> from_seconds;  // into the recording
  std::optional<std::int32_t> lap;     // where the player's lap N began...
  int lap_occurrence = 1;              // ...for the K-th time (--lap N@K)
  bool loop = false;
  std::string error;  // usage_error: what was wrong
};

inline constexpr double kSlowestSpeed = 0.25;
inline constexpr double kFastestSpeed = 16.0;
// The latest --from: 31 years, far past any recording.
inline constexpr double kLatestFrom = 1e9;

// Reads the arguments (program path first).
ReplayOptions scan_replay_options(const std::vector<std::string>& args);

// The --help text.
std::string replay_usage();

}  // namespace quorvant::replay
