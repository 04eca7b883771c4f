#pragma once

#include <string_view>

namespace quorvant::session {

// Reads an ISO 8601 date and time, as the backend API writes them, into
// wall-clock seconds since the epoch:
//   "2024-05-01T12:00:00Z", "...T12:00:00.1234567+02:00" (any number of
//   fraction digits), "...T12:00:00+0200", "...T12:00:00+02", "...T12:00"
//   (seconds 0) and "2024-05-01" (midnight); a space may stand for the "T".
// A text without a zone offset is local time. The text is checked whole, field
// by field, before anything is computed. Throws std::runtime_error for any
// other text.
double parse_iso8601_time(std::string_view text);

}  // namespace quorvant::session
