/*
 * Maps the configured deflate limits onto Beast's options for one stream, judging by its selection
 * and where its peer is.
 */
#include "local_api/stream/stream_compression.h"

namespace quorvant::local_api {

std::optional<boost::beast::websocket::permessage_deflate> stream_compression(
    const StatusSelection& selection, bool loopback_peer, const LocalServerLimits& limits) {
  const StreamDeflate& deflate = limits.stream_deflate;
  if (!deflate.enabled || (loopback_peer && !deflate.on_loopback)) return std::nullopt;
  boost::beast::websocket::permessage_deflate offer;
  offer.server_enable = true;
  offer.compLevel = selection.whole ? deflate.whole_document_level : deflate.level;
  offer.memLevel = deflate.mem_level;
  offer.server_max_window_bits = deflate.window_bits;
  // Beast's flag is the inverse of the limit: without takeover, the server's compressor starts
  // each message with an empty window.
  offer.server_no_context_takeover = !deflate.context_takeover;
  offer.msg_size_threshold = deflate.smallest_message;
  return offer;
}

}  // namespace quorvant::local_api
