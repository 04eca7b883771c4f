#include "loopback_http_server.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cctype>
#include <chrono>

namespace quorvant::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct LoopbackHttpServer::Impl {
  asio::io_context io;
  // Port 0 lets the system pick a free port, which the constructor then reads back.
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  mutable std::mutex mutex;
  std::deque<Answer> queued;
  Answer default_answer;
  std::vector<Request> requests;
  int connections = 0;
  std::vector<std::shared_ptr<tcp::socket>> silent;  // connections that are never answered

  // Queued answers are used once, in order; the default answer is copied and so can serve again
  // and again.
  Answer next_answer() {
    std::lock_guard lock(mutex);
    if (queued.empty()) return default_answer;
    Answer answer = std::move(queued.front());
    queued.pop_front();
    return answer;
  }

  void accept();
  void serve(std::shared_ptr<tcp::socket> socket);
};

namespace {

using Socket = std::shared_ptr<tcp::socket>;

// Ending the send side first tells the client that no more data follows. Errors are ignored
// because the peer may already be gone.
void close(const Socket& socket) {
  beast::error_code ignored;
  socket->shutdown(tcp::socket::shutdown_send, ignored);
  socket->close(ignored);
}

std::string formatted(const LoopbackHttpServer::Answer& answer) {
  // 11 is Beast's number for HTTP/1.1.
  http::response<http::string_body> message{static_cast<http::status>(answer.status), 11};
  // With no reason set, Beast writes the standard phrase for the status.
  if (!answer.reason.empty()) message.reason(answer.reason);
  message.set(http::field::content_type, "application/json");
  message.body() = answer.body;
  // Sets Content-Length from the body, so it must come after the body is filled in.
  message.prepare_payload();
  std::ostringstream out;
  out << message;
  return out.str();
}

// Sends pieces[index..] each after its delay, then closes.
void send_pieces(Socket socket, std::shared_ptr<std::vector<std::pair<double, std::string>>> pieces,
                 std::size_t index) {
  // Ends the chain. Pieces {0, "a"} and {0.5, "b"} send "a" at once, "b" half a second after "a"
  // is written, and then close.
  if (index >= pieces->size()) return close(socket);
  auto timer = std::make_shared<asio::steady_timer>(socket->get_executor());
  timer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>((*pieces)[index].first)));
  // The handler holds the timer, socket and pieces: destroying the timer would cancel the wait,
  // and the write needs the text to stay in place until it completes.
  timer->async_wait([socket, pieces, index, timer](beast::error_code) {
    asio::async_write(*socket, asio::buffer((*pieces)[index].second),
                      [socket, pieces, index](beast::error_code ec, std::size_t) {
                        if (ec) return close(socket);
                        send_pieces(socket, pieces, index + 1);
                      });
  });
}

LoopbackHttpServer::Request to_request(const http::request<http::string_body>& message) {
  LoopbackHttpServer::Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.body = message.body();
  return request;
}

}  // namespace

void LoopbackHttpServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket peer) {
    // A failed accept ends the loop, as accept is not called again.
    if (ec) return;
    {
      std::lock_guard lock(mutex);
      ++connections;
    }
    serve(std::make_shared<tcp::socket>(std::move(peer)));
    // Waits for the next client without waiting for this one's answer, so a delayed or silent
    // connection does not hold up others.
    accept();
  });
}

void LoopbackHttpServer::Impl::serve(Socket socket) {
  // Shared with the read handler, since the asynchronous read uses both after this function has
  // returned.
  auto buffer = std::make_shared<beast::flat_buffer>();
  auto message = std::make_shared<http::request<http::string_body>>();
  http::async_read(*socket, *buffer, *message,
                   [this, socket, buffer, message](beast::error_code ec, std::size_t) {
                     if (ec) return close(socket);
                     {
                       std::lock_guard lock(mutex);
                       // Recorded before the answer is chosen, so a request that gets silence
                       // still shows up in requests().
                       requests.push_back(to_request(*message));
                     }
                     Answer answer = next_answer();
                     if (answer.never_answer) {
                       // Keeping the pointer keeps the connection open; dropping the last one
                       // would close the socket and the client would see an end instead of
                       // silence.
                       silent.push_back(socket);
                       return;
                     }
                     auto pieces = std::make_shared<std::vector<std::pair<double, std::string>>>(
                         std::move(answer.raw_pieces));
                     // An ordinary answer becomes a single piece, so both kinds take the same
                     // path. The answer's delay is added to the first piece: 0.5 on top of a first
                     // piece at 0.2 starts sending after 0.7 seconds.
                     if (pieces->empty()) pieces->emplace_back(0.0, formatted(answer));
                     (*pieces)[0].first += answer.delay_seconds;
                     send_pieces(socket, pieces, 0);
                   });
}

LoopbackHttpServer::LoopbackHttpServer() : impl_(std::make_unique<Impl>()) {
  port_ = impl_->acceptor.local_endpoint().port();
  // Must come before the thread starts: io.run() returns at once when it has no work pending.
  impl_->accept();
  thread_ = std::thread([this] { impl_->io.run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Makes run() return without waiting for open timers or silent connections. The join must follow
  // before `impl_` is destroyed, because the handlers use it.
  impl_->io.stop();
  thread_.join();
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::json(std::string body,
                                                            double delay_seconds) {
  Answer answer;
  answer.body = std::move(body);
  answer.delay_seconds = delay_seconds;
  return answer;
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::with_status(int status, std::string reason) {
  Answer answer;
  answer.status = status;
  answer.reason = std::move(reason);
  return answer;
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::silence() {
  Answer answer;
  answer.never_answer = true;
  return answer;
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::raw(
    std::vector<std::pair<double, std::string>> pieces) {
  Answer answer;
  answer.raw_pieces = std::move(pieces);
  return answer;
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackHttpServer::answer_next(Answer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->queued.push_back(std::move(answer));
}

void LoopbackHttpServer::answer_always(Answer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->default_answer = std::move(answer);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

int LoopbackHttpServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

std::string LoopbackHttpServer::Request::header(std::string_view name) const {
  const auto same = [](std::string_view a, std::string_view b) {
    // Comparing both ranges to their ends also compares lengths, so "Content" does not match
    // "Content-Type".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) ==
             std::tolower(static_cast<unsigned char>(y));
    });
  };
  for (const auto& [key, value] : headers) {
    // The first match wins when a header is repeated.
    if (same(key, name)) return value;
  }
  return "";
}

// Keeps the spelling and order of `headers`, repeated names included.
std::vector<std::string> LoopbackHttpServer::Request::header_names() const {
  std::vector<std::string> names;
  for (const auto& header : headers) names.push_back(header.first);
  return names;
}

}  // namespace quorvant::testing
