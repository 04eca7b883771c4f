#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/metric_labels.h"
#include "local_api/stream/stream_message.h"
#include "local_api/stream/stream_pace.h"
#include "local_api/stream/stream_query.h"
#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

class StreamHub;

// One open stream, whatever its transport: it holds at most one message not
// yet written, which a newer one replaces (latest wins, never a queue),
// writes at most `hz` in any second at an even pace (StreamPace), and ends when its socket has
// taken nothing for the stall limit. Used on the server's thread only.
class StreamClient : public std::enable_shared_from_this<StreamClient> {
 public:
  StreamClient(const boost::asio::any_io_executor& executor, StreamQuery query,
               const LocalServerLimits& limits);
  virtual ~StreamClient() = default;
  StreamClient(const StreamClient&) = delete;
  StreamClient& operator=(const StreamClient&) = delete;

  const StatusSelection& selection() const { return query_.selection; }
  const std::string& key() const { return key_; }

  // Makes `message` the next to write, replacing one not yet written.
  void offer(std::shared_ptr<const StreamMessage> message);

  // Ends the stream at once (its socket closes), counted as closed for
  // `why`; safe to call again.
  void end(core::StreamCloseReason why = core::StreamCloseReason::server_stop);

  // Ends the stream cleanly, as the server stops: the message in hand is
  // written whole, then the transport says goodbye (a WebSocket's close 1001)
  // and the socket closes. Bounded by the server's stop, not here.
  void finish();

  // How the messages go: Server-Sent Events or WebSocket.
  virtual core::StreamTransport transport() const = 0;

  // `ended` runs once, when the stream has ended.
  void on_end(std::function<void()> ended) { ended_call_ = std::move(ended); }

  // The stream has joined `hub`, which it leaves when it ends.
  void joined(StreamHub* hub) { hub_ = hub; }

  // Whether its messages are compressed (a WebSocket whose 101 agreed
  // permessage-deflate): Beast frames each of them, and the hub counts them
  // for the whole document.
  bool compressed() const { return compressed_; }
  void set_compressed() { compressed_ = true; }

 protected:
  // Starts writing `message` (one write at a time); the transport calls
  // written() when it is done.
  virtual void write(const StreamMessage& message) = 0;
  // Closes the socket at once; pending operations end with an error.
  virtual void close_socket() = 0;
  // The transport's last words once no write is in hand; it calls end()
  // when they are said.
  virtual void say_goodbye() = 0;

  // The transport is open: messages may go out.
  void ready();
  void written(const boost::system::error_code& error);
  // Gives up the stream's place among those open while its socket still
  // closes.
  void leave_hub();
  bool ended() const { return ended_; }
  // No message is written after the one in hand (the transport is closing).
  void stop_messages();
  const LocalServerLimits& limits() const { return limits_; }

 private:
  void write_next();
  void watch_stall(std::chrono::steady_clock::time_point until);

  StreamQuery query_;
  std::string key_;
  const LocalServerLimits& limits_;
  StreamPace pace_;
  boost::asio::steady_timer pace_timer_;  // the pace's wait for the message in hand
  bool pace_timer_armed_ = false;
  boost::asio::steady_timer stall_;  // the bound of the write in hand
  bool stall_armed_ = false;
  std::chrono::steady_clock::time_point write_began_;  // of writing_
  std::chrono::steady_clock::time_point offered_at_;   // of next_
  std::shared_ptr<const StreamMessage> next_;          // not yet written
  std::shared_ptr<const StreamMessage> writing_;       // on its way
  bool ready_ = false;
  bool ended_ = false;
  bool finishing_ = false;  // no more messages: goodbye once the write in hand is done
  StreamHub* hub_ = nullptr;
  bool compressed_ = false;
  std::function<void()> ended_call_;
};

}  // namespace quorvant::local_api
