/*
 * Reads a server's stream as a client, over a raw socket for Server-Sent Events or through Beast
 * for WebSocket. A StreamReader connects, reads and calls the callback on its own thread, until
 * the peer ends the stream or the destructor stops it. Both read loops publish their descriptor in
 * `socket_`, which lets the destructor wake a blocked read. StalledStream shares the connect and
 * request helpers but leaves the answer unread.
 */
#include "stream_reader.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <stdexcept>

#include "status_client.h"

namespace {

using Clock = std::chrono::steady_clock;

int connect_to(unsigned short port, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The buffer size is set before connect because TCP settles its window scaling in the handshake.
  // Zero keeps the system's default.
  if (receive_buffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  const sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  return fd;
}

void send_request(int fd, std::string_view target) {
  const std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: rig\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
}

}  // namespace

long long message_seq(std::string_view message) {
  constexpr std::string_view kStart = "{\"seq\": ";
  long long seq = -1;
  // from_chars stops at the first character that is not a digit, so {"seq": 42, "pad": ...} gives
  // 42. Without the prefix or a number after it, the result stays -1.
  if (message.starts_with(kStart)) {
    std::from_chars(message.data() + kStart.size(), message.data() + message.size(), seq);
  }
  return seq;
}

// `thread_` is the last member declared, so the thread starts only once the target, the callback
// and the atomics it uses are built.
StreamReader::StreamReader(Transport transport, unsigned short port, std::string target,
                           OnMessage on_message)
    : transport_(transport),
      port_(port),
      target_(std::move(target)),
      on_message_(std::move(on_message)),
      thread_([this] { transport_ == Transport::sse ? read_events() : read_frames(); }) {}

StreamReader::~StreamReader() {
  // The flag is set before the shutdown, so a read woken by it finds the loop told to stop. The
  // descriptor is only shut down here; the reading thread still uses it and closes it itself.
  stopping_ = true;
  if (const int fd = socket_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  thread_.join();
}

// Events end with a blank line; the head and the retry line come first.
void StreamReader::read_events() {
  const int fd = connect_to(port_);
  socket_ = fd;
  send_request(fd, target_);
  std::string pending;
  char buffer[256 * 1024];
  bool head_done = false;
  for (ssize_t got; !stopping_ && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    // Taken before any parsing, so events completed by the same recv share one arrival time.
    const Clock::time_point now = Clock::now();
    pending.append(buffer, static_cast<std::size_t>(got));
    if (!head_done) {
      const auto end = pending.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      pending.erase(0, end + 4);
      head_done = true;
    }
    std::size_t begin = 0;
    for (std::size_t end; (end = pending.find("\n\n", begin)) != std::string::npos;
         begin = end + 2) {
      // The view points into `pending`, so it holds only during the callback; one that keeps the
      // text must copy it.
      const std::string_view event(pending.data() + begin, end - begin);
      if (event.starts_with("data: ")) on_message_(event.substr(6), now);
    }
    // Only delivered events are dropped. After "data: A\n\ndata: B" the callback has had A, and
    // "data: B" waits for the next recv to complete it.
    pending.erase(0, begin);
  }
  socket_ = -1;
  ::close(fd);
}

void StreamReader::read_frames() {
  namespace beast = boost::beast;
  boost::asio::io_context io;
  beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  beast::get_lowest_layer(ws).connect({boost::asio::ip::make_address("127.0.0.1"), port_});
  socket_ = beast::get_lowest_layer(ws).native_handle();
  if (transport_ == Transport::websocket_deflate) {
    beast::websocket::permessage_deflate offer;
    offer.client_enable = true;
    // The extension is negotiated in the handshake, so the offer has to be set before it.
    ws.set_option(offer);
  }
  ws.handshake("127.0.0.1", target_);
  beast::flat_buffer buffer;
  boost::system::error_code error;
  while (!stopping_) {
    buffer.clear();
    ws.read(buffer, error);
    if (error) break;
    const std::string message = beast::buffers_to_string(buffer.data());
    on_message_(message, Clock::now());
  }
  socket_ = -1;
}

StalledStream::StalledStream(unsigned short port, std::string_view target)
    : fd_(connect_to(port, 4 * 1024)) {
  send_request(fd_, target);
}

StalledStream::~StalledStream() {
  ::close(fd_);
}
