#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "local_api/status/status_document.h"
#include "local_api/status/status_selection.h"
#include "local_api/stream/websocket_frame_head.h"

namespace quorvant::local_api {

// One message of the stream, {"seq": N, "status": {...}}, written once for
// every client of its selection, in one piece of memory that every client's
// socket is handed as it is: the Server-Sent Event whole, the WebSocket
// message inside it (after its frame's head, kept beside).
class StreamMessage {
 public:
  StreamMessage(std::uint64_t seq, std::string event);

  std::uint64_t seq() const { return seq_; }
  // "data: ", the message, a blank line.
  std::string_view event() const { return event_; }
  // The message alone.
  std::string_view text() const;
  // The head of the text's WebSocket frame.
  std::string_view websocket_head() const { return websocket_head_.bytes(); }

 private:
  std::uint64_t seq_;
  std::string event_;
  WebSocketFrameHead websocket_head_;
};

// The message of `selection` from `sources`, whose snapshot is number `seq`.
std::shared_ptr<const StreamMessage> write_stream_message(StatusDocument& status,
                                                          const StatusSelection& selection,
                                                          const StatusSources& sources,
                                                          std::uint64_t seq);

}  // namespace quorvant::local_api
