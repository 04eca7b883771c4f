#pragma once

#include "base/json.h"

namespace quorvant::core {

// Returns a copy of `value` in which every NaN or infinite floating-point
// number, at any depth, is the floating-point zero 0.0. Keys, order and every
// other value are kept. The JSON writer applies the same rule on its own; this
// is for callers that hand a cleaned value on. Throws std::runtime_error for
// a value nested deeper than the writer walks (kMaxJsonWriteDepth).
Json sanitize_for_json(const Json& value);

}  // namespace quorvant::core
