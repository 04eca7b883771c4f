#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "local_api/status/status_selection.h"

namespace quorvant::local_api {

// The path of the stream.
inline constexpr std::string_view kStreamPath = "/stream";

// True when `target` is the stream's path, with or without a query.
bool is_stream_target(std::string_view target);

// What a stream's client asked for in its query.
struct StreamQuery {
  StatusSelection selection;  // "fields": the whole document when absent
  int hz = 20;                // "hz": most messages a second
};

// Bounds of a query, before anything in it is read.
inline constexpr std::size_t kMaxQueryBytes = 2 * 1024;
inline constexpr std::size_t kMaxSelectors = 64;

// Reads the query of a stream target ("/stream?fields=...&hz=..."): values
// percent-decoded ("+" is a space, as a form sends it). A malformed query
// gives the reason, short enough for a WebSocket close (at most 123 bytes).
std::variant<StreamQuery, std::string> parse_stream_query(std::string_view target);

}  // namespace quorvant::local_api
