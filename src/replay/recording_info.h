#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "recording/recording_reader.h"

namespace quorvant::replay {

// Prints what the recording file `name` holds, from the file alone:
// its time span, duration, frames, drops, disconnects, track, car and
// session-info revisions, then a timeline of the player's laps with their
// times (as the daemon's lap capture takes them; a lap number that begins
// more than once as N@K) and of the daemon's decisions (session opened,
// clock started, grace, kicks) from the state records, with the state in
// force at the file's start marked as such. One walk over the file, which
// decodes the frames of the chunks where laps change only. Throws recording::RecordingError for
// a damaged file.
void print_recording_info(const std::string& name, recording::RecordingReader& file,
                          std::ostream& out);

// "1:23.456" for a lap of 83.456 seconds.
std::string lap_time_text(double seconds);
// "+12:03.5" for 723.5 seconds into a file ("+1:02:03.5" past an hour).
std::string offset_text(double seconds);
// "2027-01-02 03:04:05" (UTC) for a wall time in nanoseconds since the epoch.
std::string wall_time_text(std::int64_t wall_ns);

}  // namespace quorvant::replay
