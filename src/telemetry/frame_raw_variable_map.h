#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/snapshot.h"
#include "platform/session_info_document.h"
#include "platform/telemetry_frame.h"

namespace quorvant::telemetry {

// The raw variable map of one read: the frozen frame (buffer and shared
// variable table) and the three shared session-info sections, turned into
// JSON only when asked or written. Entries in order: every readable variable
// of the table, then "WeekendInfo", "DriverInfo", "SessionInfo" for those
// sections that were read. A section whose name a variable already has
// replaces that variable's value in place, as a later write to a map would.
class FrameRawVariableMap final : public core::RawVariableMap {
 public:
  static constexpr std::array<std::string_view, 3> kSectionNames =
      platform::kSnapshotSessionSections;
  // One pointer per name of kSectionNames; nullptr for a section whose read
  // failed (no entry).
  using Sections = std::array<std::shared_ptr<const Json>, 3>;

  // `frame` may be nullptr: the interface offered no list of variables.
  FrameRawVariableMap(std::shared_ptr<const platform::TelemetryFrame> frame, Sections sections);

  using core::RawVariableMap::write_json;
  std::optional<Json> get(std::string_view name) const override;
  void write_json(std::string& out, core::SnapshotTextMemo& memo) const override;
  bool write_entry_json(std::string& out, std::string_view name) const override;
  Json to_json() const override;

  // The section entry `name` without a copy, or nullptr when it has none.
  const Json* section(std::string_view name) const;

  // The slot of section `name` (holding nullptr when its read failed), or
  // nullptr when `name` is not a section's.
  const std::shared_ptr<const Json>* shared_section(std::string_view name) const;

 private:

  std::shared_ptr<const platform::TelemetryFrame> frame_;
  Sections sections_;
};

}  // namespace quorvant::telemetry
