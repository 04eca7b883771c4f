#pragma once

#include <cstddef>

#include "base/json.h"
#include "platform/telemetry_variable_table.h"

namespace quorvant::platform {

// The most bytes the daemon's JSON writer can write for one value of each
// kind: a double with all its digits and an exponent
// ("-2.2250738585072014e-308"), an integer with its sign, "false", and one
// character of text written as \uXXXX inside its quotes.
inline constexpr std::size_t kMostNumberText = 24;
inline constexpr std::size_t kMostCharacterText = 8;

// At least the length of the JSON text the daemon writes for `value` (every
// character outside ASCII as a \u escape). `value` nests at most
// kMaxJsonDepth levels, as every tree read from outside does.
std::size_t json_text_bound(const Json& value);

// At least the length of `variable`'s member in the raw variable map
// ("name": value, and the separator before it), whatever its values are.
std::size_t variable_member_text_bound(const TelemetryVariable& variable);

}  // namespace quorvant::platform
