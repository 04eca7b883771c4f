#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::local_api {

// One header line of an answer.
struct Header {
  std::string name;
  std::string value;
};

// A body as pieces that go out one after another as they are, without being
// joined; each is kept alive until the answer has gone out.
using BodyPieces = std::vector<std::shared_ptr<const std::string>>;

// An answer of the local telemetry API as it goes on the wire: always
// "HTTP/1.0", then the Server and Date headers, then `headers` in order.
struct Answer {
  unsigned status = 200;
  std::string reason;  // the standard phrase of `status` when empty
  std::vector<Header> headers;
  std::string body;
  // When set, the body is built only after the head has gone out; a throw
  // leaves the answer without a body.
  std::function<BodyPieces()> late_body;
};

// Status line and the two standard headers only (the handler's 400/404/500).
Answer bare_answer(unsigned status);

// 200 with "Content-Type: application/json" and
// "Access-Control-Allow-Origin: *"; no Content-Length (the close ends it).
Answer json_answer(std::string body);

// The JSON answer whose body is built after its head has gone out.
Answer late_json_answer(std::function<BodyPieces()> build);

// `status` with the JSON headers and the one-line body {"error": reason}.
Answer json_error_answer(unsigned status, std::string_view reason);

// 200 with exactly {"success": true}.
Answer success_answer();

// The answer to a CORS preflight: 200 "ok" and the three CORS headers; with
// `allow_authorization` (a venue key is set), the allowed headers also name
// Authorization, so a page of another origin can send the key.
Answer preflight_answer(bool allow_authorization = false);

// `status` with a short HTML page saying `explanation` (the answers of the
// HTTP layer itself: 501, unparsable requests and the bounds).
Answer error_page(unsigned status, std::string_view explanation);

// The status line and headers of `answer`, ending with the blank line.
std::string answer_head(const Answer& answer, std::string_view server, std::string_view date);

// The value of the Server header.
inline constexpr std::string_view kServerName = "QuorvantDaemon";

}  // namespace quorvant::local_api
