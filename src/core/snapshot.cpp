/*
 * Looks up single entries in a stored snapshot and writes them as JSON. A missing record, map or
 * name ends as nullopt, or as false from the writer.
 */
#include "core/snapshot.h"

#include "core/json_writer.h"

namespace quorvant::core {

std::optional<Json> JsonRawVariableMap::get(std::string_view name) const {
  auto it = map_.find(name);
  if (it == map_.end()) return std::nullopt;
  return *it;
}

void JsonRawVariableMap::write_json(std::string& out, SnapshotTextMemo&) const {
  append_json(out, map_);
}

bool RawVariableMap::write_entry_json(std::string& out, std::string_view name) const {
  const std::optional<Json> value = get(name);
  // Tests the optional, not the JSON inside: an entry holding JSON null is still written, and
  // returns true.
  if (!value) return false;
  append_json(out, *value);
  return true;
}

std::optional<Json> Snapshot::telemetry_value(std::string_view name) const {
  if (!telemetry || !telemetry->is_object()) return std::nullopt;
  auto it = telemetry->find(name);
  if (it == telemetry->end()) return std::nullopt;
  return *it;
}

std::optional<Json> Snapshot::raw_value(std::string_view name) const {
  if (!raw) return std::nullopt;
  return raw->get(name);
}

}  // namespace quorvant::core
