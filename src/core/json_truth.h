#pragma once

#include "base/json.h"

namespace quorvant::core {

// The truth value of a JSON value, as the overlay's and the backend's data is
// meant: null, false, 0, 0.0, "", [] and {} are false; everything else
// (NaN included) is true.
inline bool json_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return !value.empty();
    default:
      return false;
  }
}

}  // namespace quorvant::core
