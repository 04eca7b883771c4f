#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant::local_api {

// What the handler routes on: the request head, read before any body.
struct RequestHead {
  std::string method;                // as sent, e.g. "GET"
  std::string target;                // path with its query string, as sent
  std::uint64_t content_length = 0;  // 0 when the request has none
  unsigned version = 11;             // 10 for HTTP/1.0

  // The header values a WebSocket upgrade is checked on, read for the
  // stream's requests only; nullopt when absent. A list header sent on
  // several lines is one list, its lines joined by ", ".
  struct UpgradeFields {
    std::optional<std::string> host;        // the first line's
    std::optional<std::string> connection;  // list
    std::optional<std::string> upgrade;     // list
    std::optional<std::string> key;         // Sec-WebSocket-Key, the first line's
    std::optional<std::string> version;     // Sec-WebSocket-Version, the first line's
    std::optional<std::string> extensions;  // Sec-WebSocket-Extensions, list
    bool repeated_host = false;             // more than one Host line
    bool repeated_key = false;              // more than one Sec-WebSocket-Key line
  };
  UpgradeFields upgrade;

  // The values of every "Authorization" line of a POST, as sent after the
  // colon and its spaces (trailing bytes kept, so a token is compared
  // exactly as it came); empty for other methods.
  std::vector<std::string> authorization;
};

}  // namespace quorvant::local_api
