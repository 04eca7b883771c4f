/*
 * Copies a JSON value recursively, with each NaN or infinity replaced by 0.0 and everything else
 * unchanged.
 */
#include "daemon/sanitize.h"

#include <cmath>

Json sanitize_for_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      Json out = Json::object();
      for (const auto& [key, member] : value.items()) out[key] = sanitize_for_json(member);
      return out;
    }
    case Json::value_t::array: {
      Json out = Json::array();
      for (const auto& element : value) out.push_back(sanitize_for_json(element));
      return out;
    }
    case Json::value_t::number_float:
      // For example, an array of NaN and 1.5 becomes [0.0, 1.5].
      return std::isfinite(value.get<double>()) ? value : Json(0.0);
    default:
      return value;
  }
}
