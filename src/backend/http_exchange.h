#pragma once

#include <chrono>
#include <string_view>

#include "backend/http_message.h"

namespace quorvant::backend {

// Sends `request` as HTTP/1.1 on a new TCP connection, reads the whole answer
// and closes the connection. No retry, no redirect, no pooling. Host is set
// from the URL and Content-Length from the body; nothing else is added to the
// request's own headers.
//
// `timeout` bounds establishing the connection, sending the request and each
// single wait for data of the answer; kWholeExchangeTimeouts times it bounds
// the whole exchange, interim answers included, so a peer that trickles its
// answer cannot hold the calling thread. A host name (not an address) is
// looked up by the system's resolver, which has its own time limits.
//
// Throws HttpError (one line) for a URL that is not plain "http://", a header
// value that cannot be sent unchanged (checked before connecting), a failed
// or timed-out connection, and an answer that is cut off or not HTTP. Any
// status is an answer, not an error.
HttpResponse exchange_http(const HttpRequest& request, std::chrono::milliseconds timeout);

// How many request time-outs the whole of one exchange may take.
inline constexpr int kWholeExchangeTimeouts = 10;

// Reads one answer (after any interim ones) from `bytes` as exchange_http
// reads it off the connection, with the same parser and limits; the end of
// `bytes` stands for the peer's close. Throws HttpError for an answer that
// is cut off or not HTTP. For checking the answer's reading without a peer.
HttpResponse read_http_answer(std::string_view bytes);

}  // namespace quorvant::backend
