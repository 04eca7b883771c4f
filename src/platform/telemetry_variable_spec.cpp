/*
 * Turns a JSON variable table into specs, one for each entry in the order the JSON yields them,
 * and maps type names to value types. The map and list forms share one entry parser and differ
 * only in the default name, which is the key for a map and empty for a list. The first bad entry
 * throws, so a partial table is not returned.
 */
#include "platform/telemetry_variable_spec.h"

#include <stdexcept>
#include <utility>

namespace quorvant::platform {

namespace {

TelemetryVariableSpec spec_from_json(const Json& entry, const std::string& default_name) {
  if (!entry.is_object()) {
    throw std::invalid_argument("variable " + default_name + " is not an object");
  }
  TelemetryVariableSpec definition;
  // A missing "type" or a member of the wrong kind surfaces as a Json exception; the catch turns
  // it into std::invalid_argument, so callers have one exception type to handle.
  try {
    definition.name = entry.value("name", default_name);
    definition.type = telemetry_value_type_named(entry.at("type").get<std::string>());
    definition.count = entry.value("count", 1);
    definition.unit = entry.value("unit", std::string());
  } catch (const Json::exception& error) {
    throw std::invalid_argument("variable " + default_name + ": " + error.what());
  }
  // Catches a list entry without "name", whose default is empty, as well as a name given as empty.
  if (definition.name.empty()) throw std::invalid_argument("a variable has no name");
  return definition;
}

}  // namespace

TelemetryValueType telemetry_value_type_named(const std::string& name) {
  static constexpr std::pair<const char*, TelemetryValueType> kTypes[] = {
      {"char", TelemetryValueType::character}, {"bool", TelemetryValueType::boolean},
      {"int", TelemetryValueType::integer},    {"bitField", TelemetryValueType::bit_field},
      {"float", TelemetryValueType::float32},  {"double", TelemetryValueType::float64},
  };
  for (const auto& [type_name, type] : kTypes) {
    if (name == type_name) return type;
  }
  throw std::invalid_argument("unknown variable type \"" + name + "\"");
}

std::vector<TelemetryVariableSpec> variable_specs_from_json(const Json& table) {
  std::vector<TelemetryVariableSpec> specs;
  if (table.is_object()) {
    for (const auto& [name, entry] : table.items()) specs.push_back(spec_from_json(entry, name));
  } else if (table.is_array()) {
    for (const auto& entry : table) specs.push_back(spec_from_json(entry, std::string()));
  } else {
    throw std::invalid_argument("a variable table is a map or a list");
  }
  return specs;
}

}  // namespace quorvant::platform
