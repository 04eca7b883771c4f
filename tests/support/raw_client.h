#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant::testing {

// How a request reaches the server: whole with its connection, before the
// server has taken it; whole once the server waits for it; or in pieces, a
// moment apart.
enum class Cut { whole_before_accept, whole_after_pause, in_pieces };
inline constexpr Cut kEveryCut[] = {Cut::whole_before_accept, Cut::whole_after_pause,
                                    Cut::in_pieces};
const char* cut_name(Cut cut);

// A plain TCP client for byte-level checks of the local API. Every wait is
// bounded (5 s), so a server fault fails the test instead of hanging it.
class RawClient {
 public:
  // Connects to 127.0.0.1:`port`; throws std::runtime_error when refused. A
  // `receive_buffer` (bytes) other than 0 shrinks what the system takes in
  // for it, so a client that never reads soon stalls the server's writes.
  explicit RawClient(unsigned short port, int receive_buffer = 0);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(std::string_view bytes);
  // Sends `bytes` as `cut` says; the pieces are three.
  void send(std::string_view bytes, Cut cut);
  // Ends the sending side (the server sees the client close early).
  void close_sending();
  // Everything the server sends until it closes the connection.
  std::string read_to_close();
  // What the server sends up to and including the next `marker` (kept bytes
  // after it are the start of the next read); throws when the connection
  // closes or nothing comes for 5 s first.
  std::string read_until(std::string_view marker);

 private:
  int fd_ = -1;
  std::string pending_;  // read, not yet returned
};

// Sends `request` on a fresh connection and returns the whole answer.
std::string round_trip(unsigned short port, std::string_view request);
std::string round_trip(unsigned short port, std::string_view request, Cut cut);

// An answer split into its parts.
struct RawAnswer {
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The names of the headers in order.
  std::vector<std::string> header_names() const;
  // The value of header `name`, or "" when absent.
  std::string header(std::string_view name) const;
};

// Splits `raw` at its blank line; an answer without one has no headers.
RawAnswer split_answer(const std::string& raw);

// A request of `method` for `target` with `body` and its Content-Length.
std::string request_with_body(std::string_view method, std::string_view target,
                              std::string_view body);

}  // namespace quorvant::testing
