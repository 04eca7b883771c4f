/*
 * Prints a summary of one recording: times, counts, track and car, laps and decisions. A single
 * walk over the records feeds both the counts and the lap and decision timeline, and everything is
 * printed from those results afterwards. Track and car come from the first session info, with the
 * player's car index taken from the first frame. The text helpers turn times and state changes
 * into readable form and are written to cope with values no real session would give.
 */
#include "replay/recording_info.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "platform/session_info_document.h"
#include "platform/telemetry_frame.h"
#include "platform/telemetry_memory_bounds.h"
#include "platform/windows_1252.h"
#include "recording/lap_timeline.h"
#include "recording/time_arithmetic.h"
#include "telemetry/telemetry_record.h"

namespace quorvant::replay {

namespace {

constexpr double kNsPerSecond = 1e9;
// The largest session info whose track and car are read: what the daemon
// reads from the simulator's memory (a full grid's is 55 kB).
constexpr std::size_t kLargestSessionInfoRead = platform::telemetry_bounds::kMaxSessionInfoLength;

// What one walk over the records counts.
struct FileCounts {
  // Also tells whether the first frame has been met, which the decode filter in walk() relies on.
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;
  std::uint64_t disconnects = 0;
  std::uint64_t session_infos = 0;
  std::string session_info;  // the first one, Windows-1252
  // Stays empty when the file has no frame.
  std::optional<Json> player_car_index;
};

// Reads what the first frame says of the player's car.
std::optional<Json> player_car_index(const recording::RecordingReader& file,
                                     const recording::Record& record) {
  // The frame takes ownership of its bytes, while the record only lends its buffer, hence the
  // copy.
  auto bytes = std::make_unique<std::byte[]>(record.buffer.size());
  std::copy(record.buffer.begin(), record.buffer.end(), bytes.get());
  // The table belongs to the file, so the shared pointer gets a deleter that does nothing; the
  // frame must not outlive the file.
  const platform::TelemetryFrame frame(
      std::shared_ptr<const platform::TelemetryVariableTable>(&file.table(), [](auto*) {}),
      std::move(bytes), record.buffer.size());
  return frame.read("PlayerCarIdx");
}

void count(FileCounts& counts, const recording::RecordingReader& file,
           const recording::Record& record) {
  switch (record.kind) {
    case recording::RecordKind::frame:
      // The increment happens on every frame, but the comparison sees the old value and so holds
      // only for the first.
      if (counts.frames++ == 0) counts.player_car_index = player_car_index(file, record);
      break;
    case recording::RecordKind::session_info:
      // Later revisions are counted but their text is not kept.
      if (counts.session_infos++ == 0) counts.session_info = std::string(record.text);
      break;
    case recording::RecordKind::marker:
      // A drop marker stands for as many frames as its count says: one with a count of 7 adds 7,
      // not 1.
      if (record.marker == recording::MarkerKind::frames_dropped) counts.dropped += record.count;
      if (record.marker == recording::MarkerKind::simulator_disconnected) ++counts.disconnects;
      break;
    case recording::RecordKind::state:
      break;
  }
}

// One walk over the file: the counts and the timeline. Frames are decoded
// only where the timeline needs them, and for the first one.
std::pair<FileCounts, recording::RecordedTimeline> walk(recording::RecordingReader& file) {
  FileCounts counts;
  recording::RecordedTimeline timeline(file);
  // The filter refers to the local counts and timeline and sees them change as the walk goes on.
  // It must therefore be taken off the file before this function is left, by return or by
  // exception.
  file.decode_frames_where(
      [&](std::size_t index) { return counts.frames == 0 || timeline.needs_frames(index); });
  file.rewind();
  recording::Record record;
  try {
    while (file.next(record)) {
      count(counts, file, record);
      timeline.add(record);
    }
  } catch (...) {
    // The file outlives this call, so the filter is removed here too before the error goes on.
    file.decode_frames_where({});
    throw;
  }
  file.decode_frames_where({});
  return {std::move(counts), std::move(timeline)};
}

std::string json_text(const Json& value) {
  // dump() would put quotes around a string, so strings are taken out directly.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// "track (layout)" and the car, from the session info.
std::pair<std::string, std::string> track_and_car(const FileCounts& counts) {
  // The first value is the track, the second the car; both carry the same reason when nothing can
  // be read.
  if (counts.session_infos == 0) return {"unknown (no session info)", "unknown (no session info)"};
  if (counts.session_info.size() > kLargestSessionInfoRead) {
    const std::string why =
        fmt::format("unknown (a session info of {} bytes is not read)", counts.session_info.size());
    return {why, why};
  }
  platform::SessionInfoDocument document(platform::windows_1252_to_utf8(counts.session_info));
  std::string track = "Unknown Track";
  std::string car = "Unknown Car";
  // Track and car are read in separate try blocks, so a broken section costs only its own value
  // and the default stays in place.
  try {
    const auto weekend = document.section("WeekendInfo");
    const auto [name, layout] = telemetry::resolve_track_names(weekend.get());
    // Stored before the layout is looked at, so a failure there still leaves the track's name.
    track = json_text(name);
    // A JSON null comes out of json_text() as the text "null", and it adds no brackets, just like
    // an empty layout.
    if (const std::string config = json_text(layout); !config.empty() && config != "null") {
      track += " (" + config + ")";
    }
  } catch (const std::exception&) {
  }
  try {
    const auto drivers = document.section("DriverInfo");
    car = json_text(telemetry::resolve_car_name(drivers.get(), counts.player_car_index));
  } catch (const std::exception&) {
  }
  return {track, car};
}

// What a change of a state member means for someone reading the timeline.
std::string decision_text(const recording::RecordedDecision& decision) {
  const std::string& member = decision.member;
  // Values arrive as text. One that is neither "true" nor "false" matches none of the phrases
  // below and is shown as member = value.
  const bool on = decision.value == "true";
  const bool off = decision.value == "false";
  if (member == "session_active" && (on || off)) return on ? "session opened" : "session closed";
  if (member == "session_timer_started" && on) return "clock started";
  if (member == "session_timer_started" && off) return "clock stopped";
  if (member == "kick_pending" && on) return "grace: time is up, the lap in progress may end";
  if (member == "kick_pending" && off) return "grace over";
  if (member == "kick_in_progress" && on) return "kick started";
  if (member == "kick_in_progress" && off) return "kick done";
  if (member == "missed_session_in_progress" && on) return "missed start: driver sent back";
  std::string value = decision.value;
  // 97 characters and three dots make 100, so a value of exactly 100 is shown whole and one of 101
  // is cut.
  if (value.size() > 100) value = value.substr(0, 97) + "...";
  return member + " = " + value;
}

// A member's first value that says nothing has happened yet.
bool says_nothing(const std::string& value) {
  return value == "false" || value == "null" || value == "0" || value == "0.0" || value == "\"\"" ||
         value == "{}" || value == "[]";
}

double seconds_between(std::int64_t from_ns, std::int64_t to_ns) {
  // A recorded time can be extreme, so the difference saturates instead of overflowing.
  return static_cast<double>(recording::saturated_sub(to_ns, from_ns)) / kNsPerSecond;
}

}  // namespace

std::string lap_time_text(double seconds) {
  // A recorded time is outside input: shown as a number when no lap is that long.
  if (!(seconds >= 0 && seconds < 1e6)) return fmt::format("{:g} s", seconds);
  // Rounding once to whole milliseconds lets the carry reach the minutes: 59.9996 s becomes 60000
  // and prints as 1:00.000, not 0:60.000.
  const auto millis = static_cast<long long>(std::llround(seconds * 1000));
  return fmt::format("{}:{:02}.{:03}", millis / 60000, millis / 1000 % 60, millis % 1000);
}

std::string offset_text(double seconds) {
  // At most a million hours: a recorded time may be anything.
  const auto tenths = static_cast<long long>(std::llround(std::clamp(seconds, 0.0, 3.6e9) * 10));
  const long long hours = tenths / 36000;
  const long long minutes = tenths / 600 % 60;
  const long long rest = tenths % 600;
  // The hours are left out when zero, so 65.3 s prints as +01:05.3.
  if (hours > 0) return fmt::format("+{}:{:02}:{:02}.{}", hours, minutes, rest / 10, rest % 10);
  return fmt::format("+{:02}:{:02}.{}", minutes, rest / 10, rest % 10);
}

std::string wall_time_text(std::int64_t wall_ns) {
  using namespace std::chrono;
  // floor rounds down for times before 1970 as well, where a plain cast would round towards zero;
  // the time of day below thus never turns negative.
  const sys_seconds at = floor<seconds>(sys_time<nanoseconds>(nanoseconds(wall_ns)));
  const auto day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss time(at - day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

void print_recording_info(const std::string& name, recording::RecordingReader& file,
                          std::ostream& out) {
  // The walk comes before any output, so a file that turns out damaged throws with nothing
  // printed.
  const auto [counts, timeline] = walk(file);
  const recording::CaptureTime first = file.first_time();
  const recording::CaptureTime last = file.last_time();
  const auto [track, car] = track_and_car(counts);
  out << fmt::format("{}\n", name);
  out << fmt::format("  recorded     {} to {} UTC\n", wall_time_text(first.wall_ns),
                     wall_time_text(last.wall_ns));
  out << fmt::format("  duration     {:.1f} s\n",
                     seconds_between(first.monotonic_ns, last.monotonic_ns));
  out << fmt::format("  frames       {}\n", counts.frames);
  out << fmt::format("  drops        {}\n", counts.dropped);
  out << fmt::format("  disconnects  {}\n", counts.disconnects);
  out << fmt::format("  track        {}\n", track);
  out << fmt::format("  car          {}\n", car);
  out << fmt::format("  session info {} revision{}\n", counts.session_infos,
                     counts.session_infos == 1 ? "" : "s");
  if (file.index_missing()) out << "  (no index: the file was cut short; read to its last chunk)\n";

  out << "  laps\n";
  const std::vector<recording::RecordedLap>& laps = timeline.laps();
  if (laps.empty()) out << "    none\n";
  std::map<std::int32_t, int> starts;
  // Each entry overwrites the one before, leaving the occurrence of the lap's last entry in the
  // list. Above 1 means the number repeats: if lap 3 begins twice, the lines read 3@1 and 3@2,
  // while a lap that begins once is shown without a suffix.
  for (const recording::RecordedLap& lap : laps) starts[lap.lap] = lap.occurrence;
  for (const recording::RecordedLap& lap : laps) {
    // A lap number that begins more than once is named with its occurrence,
    // as --lap N@K takes it.
    const std::string name = starts[lap.lap] > 1 ? fmt::format("{}@{}", lap.lap, lap.occurrence)
                                                 : std::to_string(lap.lap);
    out << fmt::format("    {:<10} lap {:<6} {}\n",
                       offset_text(seconds_between(first.monotonic_ns, lap.start_ns)), name,
                       lap.time_sec ? lap_time_text(*lap.time_sec) : "-");
  }
  out << "  decisions\n";
  bool any = false;
  for (const recording::RecordedDecision& decision : timeline.decisions()) {
    // Only values carried over from before the file are skipped; a change to "false" during the
    // recording is still listed.
    if (decision.carried_over && says_nothing(decision.value)) continue;
    any = true;
    std::string note;
    // This note takes precedence: a decision carried over does not show an away time even if it
    // has one.
    if (decision.carried_over) {
      note = " (in force when the file began)";
    } else if (decision.away_since) {
      note = fmt::format(
          " (while the simulator was away, from {})",
          offset_text(seconds_between(first.monotonic_ns, decision.away_since->monotonic_ns)));
    }
    out << fmt::format("    {:<10} {}{}\n",
                       offset_text(seconds_between(first.monotonic_ns, decision.time.monotonic_ns)),
                       decision_text(decision), note);
  }
  // Also printed when there were decisions but each was skipped above.
  if (!any) out << "    none\n";
}

}  // namespace quorvant::replay
