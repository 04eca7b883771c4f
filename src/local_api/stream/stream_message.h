#pragma once

#include <cstdint>
#include <memory>

#include "local_api/status/status_document.h"
#include "local_api/status/status_selection.h"
#include "local_api/wire/answer.h"

namespace quorvant::local_api {

// One message of the stream, {"seq": N, "status": {...}}, written once for
// every client of its selection; the snapshot's texts in it are shared.
struct StreamMessage {
  std::uint64_t seq = 0;
  BodyPieces pieces;
  std::size_t size() const;
};

// The message of `selection` from `sources`, whose snapshot is number `seq`.
std::shared_ptr<const StreamMessage> write_stream_message(StatusDocument& status,
                                                          const StatusSelection& selection,
                                                          const StatusSources& sources,
                                                          std::uint64_t seq);

}  // namespace quorvant::local_api
