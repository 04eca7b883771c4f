#include "event_trace.h"

#include <fmt/format.h>

std::string format_seconds(double seconds) { return fmt::format("{}", seconds); }
