#include "telemetry/frame_raw_variable_map.h"

#include "core/json_writer.h"
#include "core/variable_json.h"

namespace quorvant::telemetry {

FrameRawVariableMap::FrameRawVariableMap(std::shared_ptr<const platform::TelemetryFrame> frame,
                                         Sections sections)
    : frame_(std::move(frame)), sections_(std::move(sections)) {}

// Returns the slot rather than the JSON, because write_json hands the shared pointer itself to the
// memo.
const std::shared_ptr<const Json>* FrameRawVariableMap::shared_section(
    std::string_view name) const {
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    if (kSectionNames[i] == name) return &sections_[i];
  }
  return nullptr;
}

const Json* FrameRawVariableMap::section(std::string_view name) const {
  const auto* shared = shared_section(name);
  return shared ? shared->get() : nullptr;
}

std::optional<Json> FrameRawVariableMap::get(std::string_view name) const {
  // A section whose read failed yields nullptr here, so a variable of that name still gets its
  // chance below.
  if (const Json* entry = section(name)) return *entry;
  if (!frame_) return std::nullopt;
  return frame_->read(name);
}

void FrameRawVariableMap::write_json(std::string& out, core::SnapshotTextMemo& memo) const {
  out += '{';
  bool first = true;
  const auto separate = [&] {
    if (!first) out += ", ";
    first = false;
  };
  const auto key = [&](std::string_view name) {
    separate();
    core::append_json_string(out, name);
    out += ": ";
  };
  if (frame_) {
    memo.variables.start(frame_);
    const auto& variables = frame_->table().variables();
    for (std::size_t i = 0; i < variables.size(); ++i) {
      if (!frame_->readable(variables[i])) continue;
      if (const auto* entry = shared_section(variables[i].name); entry && *entry) {
        key(variables[i].name);
        memo.sections.append(out, *entry);
      } else {
        // No key is written here, so the member text from the memo has to bring the variable's
        // name along.
        separate();
        memo.variables.append_member(out, i);
      }
    }
  }
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    if (!sections_[i]) continue;
    const platform::TelemetryVariable* variable =
        frame_ ? frame_->table().find(kSectionNames[i]) : nullptr;
    // Must mirror the test in the loop above, or a section would appear twice or not at all.
    if (variable != nullptr && frame_->readable(*variable)) continue;  // written in its place
    key(kSectionNames[i]);
    memo.sections.append(out, sections_[i]);
  }
  out += '}';
  if (frame_) memo.variables.finish(out);
}

// The same writers as write_json's: a section's tree, else the variable's value.
bool FrameRawVariableMap::write_entry_json(std::string& out, std::string_view name) const {
  if (const Json* entry = section(name)) {
    core::append_json(out, *entry);
    return true;
  }
  if (!frame_) return false;
  const platform::TelemetryVariable* variable = frame_->table().find(name);
  if (variable == nullptr || !frame_->readable(*variable)) return false;
  core::append_variable_json(out, *frame_, *variable);
  return true;
}

Json FrameRawVariableMap::to_json() const {
  Json map = Json::object();
  if (frame_) {
    for (const auto& variable : frame_->table().variables()) {
      if (auto value = frame_->read(variable)) map[variable.name] = std::move(*value);
    }
  }
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    if (sections_[i]) map[std::string(kSectionNames[i])] = *sections_[i];
  }
  return map;
}

}  // namespace quorvant::telemetry
