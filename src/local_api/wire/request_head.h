#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvant::local_api {

// What the handler routes on: the request head, read before any body.
struct RequestHead {
  std::string method;                // as sent, e.g. "GET"
  std::string target;                // path with its query string, as sent
  std::uint64_t content_length = 0;  // 0 when the request has none
  unsigned version = 11;             // 10 for HTTP/1.0

  // The header values a WebSocket upgrade is checked on (the first of each
  // name), read for the stream's requests only; nullopt when absent.
  struct UpgradeFields {
    std::optional<std::string> host;
    std::optional<std::string> connection;
    std::optional<std::string> upgrade;
    std::optional<std::string> key;      // Sec-WebSocket-Key
    std::optional<std::string> version;  // Sec-WebSocket-Version
  };
  UpgradeFields upgrade;
};

}  // namespace quorvant::local_api
