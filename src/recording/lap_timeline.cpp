#include "recording/lap_timeline.h"

#include <bit>

#include "core/json_parse.h"
#include "core/session_limits.h"
#include "recording/byte_order.h"

namespace quorvant::recording {

namespace {

// A variable of `type` that lies inside the file's frames, or nullptr.
const platform::TelemetryVariable* frame_variable(const RecordingReader& reader,
                                                  std::string_view name,
                                                  platform::TelemetryValueType type) {
  const platform::TelemetryVariable* variable = reader.table().find(name);
  if (variable == nullptr || variable->value_type() != type || variable->end() == 0 ||
      variable->end() > static_cast<std::size_t>(reader.header().layout.buffer_length)) {
    return nullptr;
  }
  return variable;
}

template <class T>
T value_of(const Record& frame, const platform::TelemetryVariable& variable) {
  return get_le<T>(frame.buffer, static_cast<std::size_t>(variable.offset));
}

// The countdowns change at every tick: they are no decision.
bool is_countdown(const std::string& member) {
  return member == "time_remaining_sec" || member == "start_timeout_sec";
}

bool is_true(const Json& state, const char* member) {
  const auto it = state.find(member);
  return it != state.end() && it->is_boolean() && it->get<bool>();
}

// Whether the session's time was up at wall time `now_s` by `state`'s clock
// and limits, with the finish-lap grace on.
bool time_up_with_grace(const Json& state, double now_s) {
  if (!is_true(state, "session_active") || !is_true(state, "session_timer_started")) return false;
  const auto limits = state.find("session_limits");
  const auto start = state.find("session_start_time");
  if (limits == state.end() || start == state.end() || !start->is_number()) return false;
  try {
    const double minutes = core::session_max_minutes(*limits);
    return minutes > 0 && core::session_grace_enabled(*limits) &&
           (now_s - start->get<double>()) / 60.0 >= minutes;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

RecordedTimeline::RecordedTimeline(const RecordingReader& reader)
    : reader_(reader),
      lap_(frame_variable(reader, "Lap", platform::TelemetryValueType::integer)),
      last_lap_time_(
          frame_variable(reader, "LapLastLapTime", platform::TelemetryValueType::float32)) {}

bool RecordedTimeline::needs_frames(std::size_t index) const {
  if (lap_ == nullptr) return false;
  if (watch_.pending_lap) return true;
  const ChunkEntry& entry = reader_.chunks()[index];
  if (entry.frames == 0) return false;
  // Laps only rise within a session: a chunk that begins where the one
  // before ended, and ends there too, changes none.
  return !last_lap_ || *last_lap_ != entry.first_lap || entry.first_lap != entry.last_lap;
}

void RecordedTimeline::add(const Record& record) {
  switch (record.kind) {
    case RecordKind::frame:
      frame(record);
      break;
    case RecordKind::state:
      state(record);
      break;
    case RecordKind::marker:
      if (record.marker == MarkerKind::simulator_disconnected && !away_since_) {
        away_since_ = record.time;
      }
      break;
    case RecordKind::session_info:
      break;
  }
}

void RecordedTimeline::frame(const Record& record) {
  back_from_ = std::exchange(away_since_, std::nullopt);
  last_frame_ = record.time;
  if (lap_ == nullptr || record.buffer.empty()) return;  // passed over: no lap changes in it
  const auto number = value_of<std::int32_t>(record, *lap_);
  const double last_lap_time =
      last_lap_time_ ? std::bit_cast<float>(value_of<std::uint32_t>(record, *last_lap_time_)) : 0.0;
  std::optional<std::int64_t> seen;
  if (last_lap_) seen = *last_lap_;
  // The daemon's own rule, tick by tick: the time of the lap that ended.
  const core::LapTimeStep step = core::step_lap_time(watch_, number, last_lap_time, seen);
  if (step.timed_lap && watched_lap_ < laps_.size()) laps_[watched_lap_].time_sec = step.lap_time;
  if (laps_.empty() || laps_.back().lap != number) {
    // A rise: the lap that ended waits for its time.
    if (seen && number > *seen && !laps_.empty()) watched_lap_ = laps_.size() - 1;
    const int occurrence = ++occurrences_[number];
    laps_.push_back({number, occurrence, record.time.monotonic_ns, record.time.wall_ns, {}});
  }
  last_lap_ = number;
}

void RecordedTimeline::add_decision(const CaptureTime& time, std::string member,
                                    std::string value) {
  decisions_.push_back({time, std::move(member), std::move(value), !state_, back_from_});
}

void RecordedTimeline::state(const Record& record) {
  Json state;
  try {
    state = core::parse_outside_json(record.text);
  } catch (const core::JsonParseError&) {
    return;  // not ours to judge: the timeline shows what it can read
  }
  if (!state.is_object()) return;
  // Dated by the frame it came with (the state follows its frame).
  const CaptureTime time = last_frame_.value_or(record.time);
  if (state_) put_back_a_grace_of_one_tick(state, time);
  for (const auto& [member, value] : state.items()) {
    if (is_countdown(member)) continue;
    if (state_) {
      const auto it = state_->find(member);
      if (it != state_->end() && *it == value) continue;
    }
    add_decision(time, member, value.dump());
  }
  state_ = std::move(state);
}

void RecordedTimeline::put_back_a_grace_of_one_tick(const Json& state, const CaptureTime& time) {
  const Json& before = *state_;
  const bool closed = is_true(before, "session_active") && !is_true(state, "session_active");
  const bool kicked = !is_true(before, "kick_in_progress") && is_true(state, "kick_in_progress");
  if (!(closed || kicked) || is_true(before, "kick_pending") || is_true(state, "kick_pending")) {
    return;
  }
  if (!time_up_with_grace(before, static_cast<double>(time.wall_ns) / 1e9)) return;
  add_decision(time, "kick_pending", "true");
  add_decision(time, "kick_pending", "false");
}

RecordedTimeline read_timeline(RecordingReader& reader) {
  RecordedTimeline timeline(reader);
  reader.decode_frames_where([&](std::size_t index) { return timeline.needs_frames(index); });
  reader.rewind();
  Record record;
  try {
    while (reader.next(record)) timeline.add(record);
  } catch (...) {
    reader.decode_frames_where({});
    throw;
  }
  reader.decode_frames_where({});
  return timeline;
}

}  // namespace quorvant::recording
