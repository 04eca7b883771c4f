#include "local_api/stream/stream_message.h"

#include <string>

namespace quorvant::local_api {

std::size_t StreamMessage::size() const {
  std::size_t total = 0;
  for (const auto& piece : pieces) total += piece->size();
  return total;
}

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
  return std::make_shared<const StreamMessage>(StreamMessage{seq, out.finish()});
}

}  // namespace quorvant::local_api
