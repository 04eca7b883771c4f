#pragma once

#include <string_view>

#include "local_api/wire/answer.h"

namespace quorvant::local_api {

// A refused stream request: `status` with "Content-Type: application/json",
// "Access-Control-Allow-Origin: *" and the one-line body {"error": reason}.
Answer stream_error_answer(unsigned status, std::string_view reason);

// The head of an event stream: 200, text/event-stream, never cached,
// readable from any page; no length (the close ends it).
Answer event_stream_answer();

// What an event stream sends first: its client reconnects a second after a
// close.
inline constexpr std::string_view kEventStreamPreamble = "retry: 1000\n\n";

// Why a stream is refused past the cap (the 503's body, the 1013's reason).
inline constexpr std::string_view kTooManyStreams = "too many streams are open";

}  // namespace quorvant::local_api
