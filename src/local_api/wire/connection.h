#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "local_api/request_handler.h"
#include "local_api/stream/stream_client.h"
#include "local_api/stream/stream_hub.h"
#include "local_api/wire/answer.h"
#include "local_api/wire/answer_bytes.h"
#include "local_api/wire/connection_registry.h"
#include "local_api/wire/head_parser.h"
#include "local_api/wire/lingering_closes.h"
#include "local_api/wire/server_limits.h"
#include "platform/clock.h"

namespace quorvant::local_api {

// What the connections of one server share. All of it is used on the
// server's one thread only.
struct ServerContext {
  DaemonHTTPRequestHandler& handler;
  const LocalServerLimits& limits;
  platform::Clock& clock;  // the Date header
  std::ostream& errors;    // reports that name the client
  ConnectionRegistry& registry;
  LingeringCloses& lingering;    // answered connections until they close
  StreamHub* streams = nullptr;  // none: the stream's path is not served
};

// How much of a request head one read takes: most heads are a few hundred
// bytes, so an idle connection costs little memory.
inline constexpr std::size_t kHeadChunk = 2 * 1024;

// One accepted connection, served with asynchronous operations on the
// server's thread: its head, a body where the handler reads one, one answer,
// the end of the sending side; then the lingering close; or, for the
// stream, the hand-over of its socket to the stream until that ends. Each step is
// bounded by the limits, and waiting on this client holds back no other. The
// handler runs inside one step, so requests are handled one at a time. A
// failure is reported on the error stream with the client's address and ends
// only this connection.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(boost::asio::ip::tcp::socket socket, const boost::asio::ip::tcp::endpoint& client,
             const ServerContext& context);

  // Starts reading the request head, after `received`, the bytes of it
  // that were read already (nothing when closed).
  void start(std::string received = {});

  // Sends what is left of `answer` after its first `sent` bytes, which went
  // out already; then the connection ends as after any answer.
  void finish_answer(AnswerBytes answer, std::size_t sent);

  // True until the whole request (head and body) has arrived.
  bool sending_request() const { return phase_ == Phase::head || phase_ == Phase::body; }
  // True once the stream has taken the connection.
  bool streaming() const { return phase_ == Phase::streaming; }
  const boost::asio::ip::address& client_address() const { return client_address_; }

  // Ends the connection at once, without an answer; it leaves the registry.
  void close();

 private:
  enum class Phase { head, body, answering, streaming, closed };
  using Step = void (Connection::*)(const boost::system::error_code&, std::size_t);

  void read_some(std::size_t most, Step next);
  void on_head_bytes(const boost::system::error_code& error, std::size_t got);
  void route(RequestHead head);
  void route_without_length(RequestHead head);
  void open_stream();
  void read_body();
  void on_body_bytes(const boost::system::error_code& error, std::size_t got);
  void serve(std::string_view body);
  void respond(Answer answer);
  void on_written(const boost::system::error_code& error);
  void linger();
  void arm(std::chrono::milliseconds limit);
  void on_time_up();
  void report(std::string_view what) { report_request_failure(context_.errors, client_, what); }

  boost::asio::ip::tcp::socket socket_;
  boost::asio::ip::tcp::endpoint client_;  // named in reports
  boost::asio::ip::address client_address_;
  const ServerContext& context_;
  boost::asio::steady_timer timer_;  // the bound of the phase in hand
  Phase phase_ = Phase::head;
  bool body_time_up_ = false;
  HeadParser parser_;
  RequestHead head_;
  std::string received_;                  // read from the client, not yet used
  AnswerBytes answer_;                    // on its way
  std::shared_ptr<StreamClient> stream_;  // the socket's owner once streaming
};

}  // namespace quorvant::local_api
