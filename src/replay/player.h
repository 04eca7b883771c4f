#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/stop_signal.h"
#include "recording/recording_types.h"
#include "replay/lap_time_spacing.h"
#include "replay/played_memory.h"
#include "replay/recording_timeline.h"

namespace quorvant::replay {

struct PlayOptions {
  double speed = 1.0;  // recorded seconds per second played; 0: as fast as it goes
  std::optional<double> from_seconds = std::nullopt;  // 0 to 1e9
  std::optional<std::int32_t> lap = std::nullopt;
  int lap_occurrence = 1;  // which start of `lap`: 1 the first
  bool loop = false;
};

// Plays a timeline of recordings into the simulator's memory: each frame at
// its recorded moment times the speed, paced by the clock's monotonic time,
// the session info changing where it was recorded. Wherever the recording
// does not go straight on (a seek, the loop back to the start, a file with
// another variable table, a recorded disconnect) the simulator goes away for
// a while and comes back, as a daemon reading it can tell; its tick counts
// only rise (PlayedMemory). At any speed a lap's time comes at least
// LapTimeSpacing::kApartSeconds after its lap change, so a daemon fed by the
// replay times every lap.
class Player {
 public:
  // How long the simulator stays away at least: a daemon polling twenty
  // times a second sees it gone, and its one-second retry finds it back.
  static constexpr double kAwaySeconds = 1.5;
  // How long a new block may wait for a reader to let the old one go.
  static constexpr double kPlaceWaitSeconds = 10.0;

  // Throws std::invalid_argument when the options name a lap no file has.
  Player(RecordingTimeline& timeline, PlayedMemory& memory, platform::Clock& clock,
         platform::StopSignal& stop, const PlayOptions& options);

  // Plays to the end of the timeline (with the loop, until stopped) or
  // until `stop` is raised; at once when the start lies past the end. Throws
  // recording::RecordingError for a damaged file, once what came before the damage is played;
  // telemetry_writer::SimulatorMemoryInUse when the simulator's memory is
  // taken at the start (a simulator or another replay runs) or stays taken.
  void play();

  // Asks the player to go on from `seconds` into the timeline at its next
  // record (from any thread).
  void request_seek(double seconds);

  // The file being played (its index in the timeline).
  std::size_t current_file() const { return file_; }

 private:
  struct Anchor {
    std::int64_t position_ns;  // on the timeline
    std::int64_t clock_ns;     // the clock's monotonic time it was played at
  };

  void start_at(const TimelinePlace& place);
  bool take_seek_request();
  // One record; false when stopped.
  bool play_record(const recording::Record& record);
  bool play_frame(const recording::Record& record);
  // Holds a frame that brings a lap's time back from the lap's change
  // (LapTimeSpacing); false when stopped.
  bool hold_lap_time(const recording::Record& record);
  double clock_seconds();
  // Waits until the moment `position_ns` is due; false when stopped.
  bool wait_for_moment(std::int64_t position_ns);
  bool wait_seconds(double seconds);
  double seconds_since(std::int64_t clock_ns);
  // The simulator goes away, to come back at the next frame at its pace.
  void go_away();
  // It goes away where the recording breaks off: the next frame comes back
  // after the away time and sets the pace anew.
  void break_off();
  // Comes back for the frame; false when stopped.
  bool come_back(const recording::Record& record, std::int64_t position_ns);
  // Goes on with the next file, or the loop's start; false at the end.
  bool next_file();

  RecordingTimeline& timeline_;
  PlayedMemory& memory_;
  platform::Clock& clock_;
  platform::StopSignal& stop_;
  PlayOptions options_;
  LapTimeSpacing spacing_;
  TimelinePlace start_;
  bool past_end_;  // started past the timeline's end: nothing to play
  std::size_t file_ = 0;
  std::optional<Anchor> anchor_;
  std::optional<std::int64_t> away_since_ns_;  // the clock's time it went away
  bool ever_present_ = false;

  std::mutex seek_mutex_;
  std::optional<double> seek_request_;
};

}  // namespace quorvant::replay
