// The stream's outside input: its query, and the frames a WebSocket client
// sends. An input is a query line, then the bytes sent after the upgrade; a
// query line that starts with "~" (not part of the query) offers
// permessage-deflate, which the server takes, so the frames may be
// compressed (or claim to be, with a bad deflate stream).
// The query is read alone first (a malformed one must give a reason that fits
// a close frame); then a server on a free loopback port takes the upgrade
// with that query, the frames and the end of the sending side, and must
// close the stream within its limits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "local_api/stream/stream_query.h"
#include "served_local_api.h"

using namespace quorvant;
using namespace quorvant::local_api;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

// Every wait of a stream is short, well below the client's own (5 s).
LocalServerLimits stream_limits() {
  LocalServerLimits limits;
  limits.head_time = 500ms;
  limits.linger_time = 100ms;
  limits.stream_write_stall = 500ms;
  limits.stream_ping_after = 200ms;
  limits.stream_pong_time = 300ms;
  limits.stream_deflate.on_loopback = true;
  // Low enough for an input to reach the close of a flood.
  limits.stream_client_frames = 8;
  limits.stream_client_bytes = 1024;
  return limits;
}

void check_query(std::string_view query) {
  const auto read = parse_stream_query("/stream?" + std::string(query));
  if (const auto* reason = std::get_if<std::string>(&read)) {
    if (reason->size() > 123) std::abort();  // would not fit a close frame
    return;
  }
  const StreamQuery& valid = std::get<StreamQuery>(read);
  const auto& s = valid.selection;
  if (valid.hz < 1 || valid.hz > 20) std::abort();
  if (s.members.size() + s.telemetry.size() + s.raw.size() > kMaxSelectors) std::abort();
}

void stream_once(unsigned short port, std::string_view query, std::string_view frames) {
  const bool deflate = query.starts_with('~');
  if (deflate) query.remove_prefix(1);
  std::string target = "/stream?" + std::string(query);
  for (char& c : target) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\0') c = '_';  // stays one request line
  }
  exchange_within_limits(port,
                         "GET " + target +
                             " HTTP/1.1\r\nHost: rig\r\nUpgrade: websocket\r\nConnection: "
                             "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Sec-WebSocket-Version: 13\r\n" +
                             (deflate ? "Sec-WebSocket-Extensions: permessage-deflate; "
                                        "client_max_window_bits\r\n\r\n"
                                      : "\r\n"),
                         frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ServedLocalApi served(stream_limits());
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  const std::string_view query = input.substr(0, line_end);
  check_query(query.starts_with('~') ? query.substr(1) : query);
  stream_once(served.port(), query, input.substr(std::min(line_end + 1, input.size())));
  return 0;
}
