#pragma once

#include <string_view>

// Reads an ISO 8601 date and time, as the backend API writes them, into
// wall-clock seconds since the epoch:
//   "2024-05-01T12:00:00Z", "...T12:00:00.123+02:00", "...T12:00:00+0200",
//   "...T12:00" and "2024-05-01" (a space may stand for the "T");
// a text without a zone offset is local time. Fractions go to the
// microsecond. Throws std::runtime_error for any other text.
double parse_iso8601_time(std::string_view text);
