#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "platform/telemetry_memory_layout.h"

namespace quorvant::platform {

// One variable that a telemetry writer publishes.
struct TelemetryVariableSpec {
  TelemetryVariableSpec() = default;
  TelemetryVariableSpec(std::string name, TelemetryValueType type, int count = 1,
                        std::string unit = {})
      : name(std::move(name)), type(type), count(count), unit(std::move(unit)) {}

  std::string name;  // at most 32 bytes once written as Windows-1252
  TelemetryValueType type = TelemetryValueType::float32;
  int count = 1;  // more than one makes an array
  std::string unit;
  std::string description;  // cut to 63 bytes when written
  bool count_as_time = false;
};

// Reads a variable table written as JSON: either a map from name to
// {"type", "count", "unit"} or a list of such objects with a "name" member.
// Types are named "char", "bool", "int", "bitField", "float" and "double";
// "count" defaults to 1, "unit" to "", "name" to the map key. Throws
// std::invalid_argument naming the variable that cannot be read.
std::vector<TelemetryVariableSpec> variable_specs_from_json(const Json& table);

// The type called `name` as above; throws std::invalid_argument.
TelemetryValueType telemetry_value_type_named(const std::string& name);

}  // namespace quorvant::platform
