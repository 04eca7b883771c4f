#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "local_api/status/status_document.h"
#include "local_api/status/status_selection.h"

namespace quorvant::local_api {

// One message of the stream, {"seq": N, "status": {...}}, written once for
// every client of its selection, in one piece of memory that every client's
// socket is handed as it is: the Server-Sent Event whole, the WebSocket
// message inside it.
class StreamMessage {
 public:
  StreamMessage(std::uint64_t seq, std::string event) : seq_(seq), event_(std::move(event)) {}

  std::uint64_t seq() const { return seq_; }
  // "data: ", the message, a blank line.
  std::string_view event() const { return event_; }
  // The message alone.
  std::string_view text() const;

 private:
  std::uint64_t seq_;
  std::string event_;
};

// The message of `selection` from `sources`, whose snapshot is number `seq`.
std::shared_ptr<const StreamMessage> write_stream_message(StatusDocument& status,
                                                          const StatusSelection& selection,
                                                          const StatusSources& sources,
                                                          std::uint64_t seq);

}  // namespace quorvant::local_api
