/*
 * Copies a Json tree recursively, rebuilding objects and arrays member by member and replacing
 * non-finite floats on the way.
 */
#include "core/sanitize.h"

#include <cmath>

#include "core/json_writer.h"

namespace quorvant::core {

namespace {

Json sanitized(const Json& value, int depth) {
  // Checked before descending, so the writer's depth limit also bounds this recursion. Only
  // containers are checked, and the root is depth 0.
  if (value.is_object() || value.is_array()) check_json_write_depth(depth);
  switch (value.type()) {
    case Json::value_t::object: {
      Json out = Json::object();
      for (const auto& [key, member] : value.items()) out[key] = sanitized(member, depth + 1);
      return out;
    }
    case Json::value_t::array: {
      Json out = Json::array();
      for (const auto& element : value) out.push_back(sanitized(element, depth + 1));
      return out;
    }
    case Json::value_t::number_float:
      return std::isfinite(value.get<double>()) ? value : Json(0.0);
    default:
      return value;
  }
}

}  // namespace

Json sanitize_for_json(const Json& value) {
  return sanitized(value, 0);
}

}  // namespace quorvant::core
