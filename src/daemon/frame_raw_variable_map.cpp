#include "daemon/frame_raw_variable_map.h"

#include <charconv>
#include <cstdint>

#include "daemon/json_writer.h"

namespace {

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_element(std::string& out, const TelemetryFrame& frame,
                    const TelemetryVariable& variable, std::size_t index) {
  switch (variable.value_type()) {
    case TelemetryValueType::character:
      append_json_string(out, telemetry_char_text(frame.element<std::uint8_t>(variable, index)));
      break;
    case TelemetryValueType::boolean:
      out += frame.element<std::uint8_t>(variable, index) != 0 ? "true" : "false";
      break;
    case TelemetryValueType::integer:
      append_integer(out, frame.element<std::int32_t>(variable, index));
      break;
    case TelemetryValueType::bit_field:
      append_integer(out, frame.element<std::uint32_t>(variable, index));
      break;
    case TelemetryValueType::float32:
      append_json_float(out, static_cast<double>(frame.element<float>(variable, index)));
      break;
    case TelemetryValueType::float64:
      append_json_float(out, frame.element<double>(variable, index));
      break;
  }
}

}  // namespace

void append_variable_json(std::string& out, const TelemetryFrame& frame,
                          const TelemetryVariable& variable) {
  const auto count = static_cast<std::size_t>(variable.count);
  if (count == 1) {
    append_element(out, frame, variable, 0);
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ", ";
    append_element(out, frame, variable, i);
  }
  out += ']';
}

FrameRawVariableMap::FrameRawVariableMap(std::shared_ptr<const TelemetryFrame> frame,
                                         Sections sections)
    : frame_(std::move(frame)), sections_(std::move(sections)) {}

const Json* FrameRawVariableMap::section(std::string_view name) const {
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    if (kSectionNames[i] == name) return sections_[i].get();
  }
  return nullptr;
}

std::optional<Json> FrameRawVariableMap::get(std::string_view name) const {
  if (const Json* entry = section(name)) return *entry;
  if (!frame_) return std::nullopt;
  return frame_->read(name);
}

void FrameRawVariableMap::write_json(std::string& out) const {
  out += '{';
  bool first = true;
  const auto key = [&](std::string_view name) {
    if (!first) out += ", ";
    first = false;
    append_json_string(out, name);
    out += ": ";
  };
  if (frame_) {
    for (const auto& variable : frame_->table().variables()) {
      if (!frame_->readable(variable)) continue;
      key(variable.name);
      if (const Json* entry = section(variable.name)) {
        append_json(out, *entry);
      } else {
        append_variable_json(out, *frame_, variable);
      }
    }
  }
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    if (!sections_[i]) continue;
    if (frame_ && frame_->table().find(kSectionNames[i]) != nullptr &&
        frame_->readable(*frame_->table().find(kSectionNames[i]))) {
      continue;  // written in the variable's place
    }
    key(kSectionNames[i]);
    append_json(out, *sections_[i]);
  }
  out += '}';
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
