#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/lap_time_watch.h"
#include "recording/recording_reader.h"

namespace quorvant::recording {

// One lap of the player, from the recorded variables.
struct RecordedLap {
  std::int32_t lap = 0;       // the "Lap" variable's value while it ran
  int occurrence = 1;         // the how-many-th lap of this number in the file
  std::int64_t start_ns = 0;  // monotonic time of its first frame
  std::int64_t start_wall_ns = 0;
  // "LapLastLapTime" (seconds) as the daemon's lap capture takes it once the
  // lap number rose (core::step_lap_time, frame by frame); nullopt for a lap
  // that did not end in the file or whose time never came.
  std::optional<double> time_sec;
};

// A change of the daemon's decisions, from the state records.
struct RecordedDecision {
  CaptureTime time;    // of the first frame that showed it
  std::string member;  // "session_active", "kick_pending", "last_lap_completed", ...
  std::string value;   // its new JSON text
  // In force when the file began (its first state), not decided in it.
  bool carried_over = false;
  // Decided while the simulator was away: when it went (the recording shows
  // the decision only with the first frame after it came back).
  std::optional<CaptureTime> away_since;
};

// The timeline of one recording, found in one walk over its records: the
// player's laps (a new one at each frame whose "Lap" differs from the frame
// before) and the changes of the daemon's state members. A finish-lap grace
// that began and ended within one tick, which no state shows, is put back
// where the session closed.
class RecordedTimeline {
 public:
  explicit RecordedTimeline(const RecordingReader& reader);

  // Every record of the file, in file order (frames with an empty buffer
  // where needs_frames() said no).
  void add(const Record& record);
  // Whether the frames of the reader's chunk `index` can change the laps;
  // asked as the walk reaches it.
  bool needs_frames(std::size_t index) const;

  const std::vector<RecordedLap>& laps() const { return laps_; }
  const std::vector<RecordedDecision>& decisions() const { return decisions_; }

 private:
  void frame(const Record& record);
  void state(const Record& record);
  void add_decision(const CaptureTime& time, std::string member, std::string value);
  void put_back_a_grace_of_one_tick(const Json& state, const CaptureTime& time);

  const RecordingReader& reader_;
  const platform::TelemetryVariable* lap_ = nullptr;
  const platform::TelemetryVariable* last_lap_time_ = nullptr;
  std::vector<RecordedLap> laps_;
  std::optional<std::int32_t> last_lap_;  // of the frame before
  core::LapTimeWatch watch_;
  std::size_t watched_lap_ = 0;              // the entry of laps_ that waits for its time
  std::map<std::int32_t, int> occurrences_;  // laps of each number so far

  std::vector<RecordedDecision> decisions_;
  std::optional<Json> state_;  // the last one read
  std::optional<CaptureTime> last_frame_;
  std::optional<CaptureTime> away_since_;  // the simulator went and is not back
  std::optional<CaptureTime> back_from_;   // the last frame came back from an absence
};

// Walks `reader` from its start and returns its timeline. Throws
// RecordingError.
RecordedTimeline read_timeline(RecordingReader& reader);

}  // namespace quorvant::recording
