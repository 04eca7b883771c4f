#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording/recording_reader.h"

namespace quorvant::recording {

// One lap of the player, from the recorded variables.
struct RecordedLap {
  std::int32_t lap = 0;       // the "Lap" variable's value while it ran
  std::int64_t start_ns = 0;  // monotonic time of its first frame
  std::int64_t start_wall_ns = 0;
  // "LapLastLapTime" (seconds) at the first frame of the next lap once it
  // changed there; nullopt for a lap that did not end in the file or was
  // not timed.
  std::optional<double> time_sec;
};

// A change of the daemon's decisions, from the state records.
struct RecordedDecision {
  CaptureTime time;
  std::string member;  // "session_active", "kick_pending", "last_lap_completed", ...
  std::string value;   // its new JSON text
};

// The player's laps in file order: a new lap starts at each frame whose
// "Lap" differs from the frame before (reading the whole file from the
// start). Empty when the table has no integer "Lap". Throws RecordingError.
std::vector<RecordedLap> recorded_laps(RecordingReader& reader);

// Each change of a top-level member of the state records, in order (the
// first state record lists every member). Throws RecordingError.
std::vector<RecordedDecision> recorded_decisions(RecordingReader& reader);

}  // namespace quorvant::recording
