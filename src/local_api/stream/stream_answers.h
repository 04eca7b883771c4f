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

// Why a stream is turned away past the cap (the busy event's error, the
// 1013's reason).
inline constexpr std::string_view kTooManyStreams = "too many streams are open";

// An event stream turned away for now: the stream's head, "retry: 3000",
// one event "busy" with {"error": why}, then the close, so that an
// EventSource comes back by itself a few seconds later (it gives up for good
// on any status but 200).
Answer busy_event_stream_answer(std::string_view why);

// Why a WebSocket is closed (1008) after its client sent too much.
inline constexpr std::string_view kClientSaysTooMuch = "the client sent too much";

}  // namespace quorvant::local_api
