#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// The moment by which a wait on a client must end.
using Deadline = std::chrono::steady_clock::time_point;

// One accepted connection, used from one thread with plain calls: it is
// non-blocking underneath, and every wait for the client ends by a deadline,
// so a slow or silent client holds the server only as long as its limit.
class DeadlineSocket {
 public:
  // Takes the accepted socket over and makes small answers go out at once.
  explicit DeadlineSocket(boost::asio::ip::tcp::socket socket);

  enum class ReadStatus { data, closed, timed_out };

  // Appends what has arrived to `buffer` (at most `most` bytes), waiting
  // until `deadline` for at least one byte. `closed` when the client has
  // ended its side or the connection broke.
  ReadStatus read_some(std::string& buffer, std::size_t most, Deadline deadline);

  // Sends all of `bytes` by `deadline`; false when that failed.
  bool write_all(std::string_view bytes, Deadline deadline);

  // Ends the sending side: the client sees the end of the answer.
  void shutdown_send();

 private:
  // Waits until the socket is readable (or writable); false at the deadline.
  bool wait(bool for_reading, Deadline deadline);

  boost::asio::ip::tcp::socket socket_;
};
