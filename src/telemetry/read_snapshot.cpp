#include "telemetry/read_snapshot.h"

#include <exception>
#include <string>

#include "core/metrics.h"
#include "platform/simulator.h"
#include "platform/telemetry_variable_table.h"
#include "telemetry/frame_raw_variable_map.h"
#include "telemetry/telemetry_record.h"

namespace quorvant::telemetry {

namespace {

// The three sections; a section whose read fails gets no entry.
FrameRawVariableMap::Sections read_sections(platform::SimulatorInterface& sim) {
  FrameRawVariableMap::Sections sections;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    try {
      sections[i] = sim.read_session_section(FrameRawVariableMap::kSectionNames[i]);
    } catch (const std::exception&) {
      core::metrics().failed_reads.add();
      sections[i] = nullptr;
    }
  }
  return sections;
}

}  // namespace

SnapshotReading read_snapshot(platform::SimulatorInterface& sim, const Json& bindings) {
  return SnapshotReader().read(sim, bindings);
}

SnapshotReading SnapshotReader::read(platform::SimulatorInterface& sim, const Json& bindings) {
  sim.freeze();
  std::shared_ptr<const platform::TelemetryFrame> frame = sim.frozen_variables();
  if (frame && frame->shared_table() != table_) {
    table_ = frame->shared_table();
    for (std::size_t i = 0; i < kRecordVariableNames.size(); ++i) {
      record_variables_[i] = table_->find(kRecordVariableNames[i]);
    }
  }
  auto raw = std::make_shared<const FrameRawVariableMap>(frame, read_sections(sim));
  // As the raw map gives them: the record's names are no section's.
  const auto values = [&](std::size_t place) -> std::optional<Json> {
    if (!frame || record_variables_[place] == nullptr) return std::nullopt;
    return frame->read(*record_variables_[place]);
  };
  const RecordNames& names = names_for(*raw, values(record_variable_place("PlayerCarIdx")));
  Json telemetry = build_telemetry_record(values, names, bindings);
  return {std::move(telemetry), std::move(raw)};
}

const RecordNames& SnapshotReader::names_for(const FrameRawVariableMap& raw,
                                             const std::optional<Json>& player_car_index) {
  const std::shared_ptr<const Json>& weekend_info = *raw.shared_section("WeekendInfo");
  const std::shared_ptr<const Json>& driver_info = *raw.shared_section("DriverInfo");
  if (!names_source_ || names_source_->weekend_info != weekend_info ||
      names_source_->driver_info != driver_info ||
      names_source_->player_car_index != player_car_index) {
    // Cleared first: a failed resolution must not leave old names that look
    // current.
    names_source_.reset();
    names_ = resolve_record_names({weekend_info.get(), driver_info.get()}, player_car_index);
    names_source_ = NamesSource{weekend_info, driver_info, player_car_index};
  }
  return names_;
}

}  // namespace quorvant::telemetry
