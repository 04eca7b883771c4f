#include "local_api/stream/stream_upgrade.h"

#include <boost/beast/http/rfc7230.hpp>
#include <string_view>

#include "local_api/stream/stream_answers.h"

namespace quorvant::local_api {

namespace {

bool has_token(const std::optional<std::string>& value, std::string_view token) {
  return value && boost::beast::http::token_list{*value}.exists(token);
}

bool is_base64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Sixteen bytes in base64: 22 digits, then "==".
bool is_websocket_key(const std::optional<std::string>& key) {
  if (!key || key->size() != 24 || !key->ends_with("==")) return false;
  for (std::size_t i = 0; i < 22; ++i) {
    if (!is_base64((*key)[i])) return false;
  }
  return true;
}

}  // namespace

bool asks_for_websocket(const RequestHead& head) {
  return has_token(head.upgrade.upgrade, "websocket");
}

std::optional<Answer> upgrade_refusal(const RequestHead& head) {
  const RequestHead::UpgradeFields& fields = head.upgrade;
  const auto bad = [](std::string_view reason) { return stream_error_answer(400, reason); };
  if (head.version != 11) return bad("a WebSocket upgrade needs HTTP/1.1");
  if (!fields.host) return bad("a WebSocket upgrade needs a Host header");
  if (!has_token(fields.connection, "upgrade")) {
    return bad("a WebSocket upgrade needs \"Connection: Upgrade\"");
  }
  if (!is_websocket_key(fields.key)) return bad("the Sec-WebSocket-Key is not 16 bytes in base64");
  if (!fields.version) return bad("a WebSocket upgrade needs a Sec-WebSocket-Version");
  if (*fields.version != "13") {
    Answer refusal = stream_error_answer(426, "only WebSocket version 13 is spoken here");
    refusal.headers.push_back({"Sec-WebSocket-Version", "13"});
    return refusal;
  }
  return std::nullopt;
}

}  // namespace quorvant::local_api
