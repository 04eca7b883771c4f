#include "recording/lap_timeline.h"

#include <bit>

#include "base/json.h"
#include "core/json_parse.h"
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

}  // namespace

std::vector<RecordedLap> recorded_laps(RecordingReader& reader) {
  std::vector<RecordedLap> laps;
  const auto* lap = frame_variable(reader, "Lap", platform::TelemetryValueType::integer);
  if (lap == nullptr) return laps;
  const auto* last_time =
      frame_variable(reader, "LapLastLapTime", platform::TelemetryValueType::float32);
  std::optional<float> last_time_before;
  reader.rewind();
  Record record;
  while (reader.next(record)) {
    if (record.kind != RecordKind::frame) continue;
    const auto number = value_of<std::int32_t>(record, *lap);
    std::optional<float> time;
    if (last_time) time = std::bit_cast<float>(value_of<std::uint32_t>(record, *last_time));
    if (laps.empty() || laps.back().lap != number) {
      if (!laps.empty() && time && last_time_before != time && *time > 0) {
        laps.back().time_sec = *time;
      }
      laps.push_back({number, record.time.monotonic_ns, record.time.wall_ns, std::nullopt});
    }
    last_time_before = time;
  }
  return laps;
}

std::vector<RecordedDecision> recorded_decisions(RecordingReader& reader) {
  std::vector<RecordedDecision> decisions;
  Json before = Json::object();
  reader.rewind();
  Record record;
  while (reader.next(record)) {
    if (record.kind != RecordKind::state) continue;
    Json state;
    try {
      state = core::parse_outside_json(record.text);
    } catch (const core::JsonParseError&) {
      continue;  // not ours to judge: the timeline shows what it can read
    }
    if (!state.is_object()) continue;
    for (const auto& [member, value] : state.items()) {
      if (member == "time_remaining_sec" || member == "start_timeout_sec") continue;
      const auto it = before.find(member);
      if (it != before.end() && *it == value) continue;
      decisions.push_back({record.time, member, value.dump()});
    }
    before = std::move(state);
  }
  return decisions;
}

}  // namespace quorvant::recording
