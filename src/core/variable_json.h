#pragma once

#include <string>

#include "platform/telemetry_frame.h"

namespace quorvant::core {

// Appends the value of `variable` (readable in `frame`) as JSON text: NaN and
// infinities as 0.0, arrays as lists.
void append_variable_json(std::string& out, const platform::TelemetryFrame& frame,
                          const platform::TelemetryVariable& variable);

}  // namespace quorvant::core
