#include "telemetry/read_snapshot.h"

#include <exception>
#include <string>

#include "core/metrics.h"
#include "platform/simulator.h"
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
  sim.freeze();
  std::shared_ptr<const platform::TelemetryFrame> variables = sim.frozen_variables();
  auto raw = std::make_shared<const FrameRawVariableMap>(std::move(variables), read_sections(sim));
  const RecordSections sections{raw->section("WeekendInfo"), raw->section("DriverInfo")};
  Json telemetry = build_telemetry_record(*raw, sections, bindings);
  return {std::move(telemetry), std::move(raw)};
}

}  // namespace quorvant::telemetry
