#pragma once

#include <cstdint>
#include <string>

namespace quorvant::local_api {

// What the handler routes on: the request head, read before any body.
struct RequestHead {
  std::string method;                // as sent, e.g. "GET"
  std::string target;                // path with its query string, as sent
  std::uint64_t content_length = 0;  // 0 when the request has none
};

}  // namespace quorvant::local_api
