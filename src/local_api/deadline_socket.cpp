/*
 * Gives plain blocking-style calls a time limit. Each transfer is tried at once, and only when the
 * socket would block does it wait for readiness and try again. The deadline is a fixed moment
 * rather than a length of time, so repeated waits within a call do not extend it.
 */
#include "local_api/deadline_socket.h"

#include <algorithm>
#include <boost/asio/detail/socket_ops.hpp>

namespace asio = boost::asio;

DeadlineSocket::DeadlineSocket(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {
  boost::system::error_code ignored;
  // The deadlines rest on this: a blocking socket would wait inside the read or write itself,
  // where no deadline is looked at.
  socket_.non_blocking(true, ignored);
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
}

DeadlineSocket::ReadStatus DeadlineSocket::read_some(std::string& buffer, std::size_t most,
                                                     Deadline deadline) {
  const std::size_t old_size = buffer.size();
  buffer.resize(old_size + most);
  for (;;) {
    boost::system::error_code error;
    const std::size_t got = socket_.read_some(asio::buffer(buffer.data() + old_size, most), error);
    if (error == asio::error::would_block) {
      if (wait(true, deadline)) continue;
      // Drops the room made above, so a timeout leaves the buffer as the caller passed it.
      buffer.resize(old_size);
      return ReadStatus::timed_out;
    }
    buffer.resize(old_size + got);
    if (error == asio::error::interrupted) continue;
    return error ? ReadStatus::closed : ReadStatus::data;
  }
}

bool DeadlineSocket::write_all(std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    boost::system::error_code error;
    const std::size_t sent = socket_.write_some(asio::buffer(bytes.data(), bytes.size()), error);
    // A send may take only part: of 10000 bytes with 4000 taken, the next round offers the last
    // 6000. A false result can therefore follow bytes that have already gone out.
    bytes.remove_prefix(sent);
    if (error == asio::error::would_block) {
      if (!wait(false, deadline)) return false;
    } else if (error && error != asio::error::interrupted) {
      return false;
    }
  }
  return true;
}

void DeadlineSocket::shutdown_send() {
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

bool DeadlineSocket::wait(bool for_reading, Deadline deadline) {
  using namespace std::chrono;
  const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
  // The cast cuts off fractions, so less than one whole millisecond left counts as time up.
  if (left <= 0) return false;
  // asio's own portable poll (poll, or select on Windows); asio offers no
  // public wait with a time limit.
  namespace ops = asio::detail::socket_ops;
  boost::system::error_code error;
  // The added millisecond makes up for the cut fraction: with 2.7 ms left, `left` is 2 and the
  // poll lasts up to 3, not ending short of the deadline. Waits over a minute are split; the
  // caller tries the socket again and comes back here.
  const int msec = static_cast<int>(std::min<long long>(left + 1, 60'000));
  const int ready = for_reading ? ops::poll_read(socket_.native_handle(), 0, msec, error)
                                : ops::poll_write(socket_.native_handle(), 0, msec, error);
  // An error (a reset, say) shows in the next read or write; an interrupted
  // or early wake simply waits again against the same deadline.
  return ready != 0 || error || steady_clock::now() < deadline;
}
