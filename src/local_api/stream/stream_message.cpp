#include "local_api/stream/stream_message.h"

#include <string>

namespace quorvant::local_api {

namespace {

constexpr std::string_view kEventStart = "data: ";
constexpr std::string_view kEventEnd = "\n\n";

}  // namespace

StreamMessage::StreamMessage(std::uint64_t seq, std::string event)
    : seq_(seq), event_(std::move(event)), websocket_head_(text().size()) {}

std::string_view StreamMessage::text() const {
  return event().substr(kEventStart.size(), event_.size() - kEventStart.size() - kEventEnd.size());
}

// The status document's members come in pieces that share the snapshot's
// texts; they are joined here once per selection, so that no client's write
// has to gather them.
std::shared_ptr<const StreamMessage> write_stream_message(StatusDocument& status,
                                                          const StatusSelection& selection,
                                                          const StatusSources& sources,
                                                          std::uint64_t seq) {
  BodyPiecesWriter out;
  ObjectWriter message(out);
  message.member("seq") += std::to_string(seq);
  message.member("status");
  ObjectWriter members(out);
  status.append_members(members, selection, sources);
  members.close();
  message.close();
  const BodyPieces pieces = out.finish();
  std::size_t size = kEventStart.size() + kEventEnd.size();
  for (const auto& piece : pieces) size += piece->size();
  std::string event;
  event.reserve(size);
  event += kEventStart;
  for (const auto& piece : pieces) event += *piece;
  event += kEventEnd;
  return std::make_shared<const StreamMessage>(seq, std::move(event));
}

}  // namespace quorvant::local_api
