/*
 * Decides from a parsed request head alone whether a client wants a WebSocket and whether its
 * upgrade can go ahead. upgrade_refusal does not look at the Upgrade list, so asks_for_websocket
 * has to settle that question separately. The checks run in a fixed order and the first to fail
 * gives the one reason the client is told.
 */
#include "local_api/stream/stream_upgrade.h"

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <string_view>

#include "local_api/stream/stream_answers.h"

namespace quorvant::local_api {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a member of the comma-separated `list` is `name`, or, where
// members may carry a version ("name/version", as Upgrade's do), is `name`
// with any version. Empty members are allowed and skipped.
bool list_names(const std::optional<std::string>& list, std::string_view name,
                bool versioned = false) {
  if (!list) return false;
  std::string_view rest = *list;
  while (!rest.empty()) {
    // For the last member find gives npos, cut here to the size: npos + 1 would wrap to 0, remove
    // nothing and loop for ever. From "a, b" the comma is at 1 and " b" is left.
    const std::size_t comma = std::min(rest.find(','), rest.size());
    std::string_view member = trimmed(rest.substr(0, comma));
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    // "websocket/13" becomes "websocket"; without a slash find gives npos and the member stays
    // whole.
    if (versioned) member = member.substr(0, member.find('/'));
    if (boost::beast::iequals(member, name)) return true;
  }
  return false;
}

bool is_base64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Sixteen bytes in base64: 22 digits, then "==".
bool is_websocket_key(const std::optional<std::string>& key) {
  // The length is settled first, so the loop's indexes 0 to 21 are in range.
  if (!key || key->size() != 24 || !key->ends_with("==")) return false;
  for (std::size_t i = 0; i < 22; ++i) {
    if (!is_base64((*key)[i])) return false;
  }
  return true;
}

}  // namespace

bool asks_for_websocket(const RequestHead& head) {
  return list_names(head.upgrade.upgrade, "websocket", true);
}

std::optional<Answer> upgrade_refusal(const RequestHead& head) {
  const RequestHead::UpgradeFields& fields = head.upgrade;
  const auto bad = [](std::string_view reason) { return stream_error_answer(400, reason); };
  // Beast's form of the version, major times ten plus minor: HTTP/1.0 is 10 and is refused.
  if (head.version != 11) return bad("a WebSocket upgrade needs HTTP/1.1");
  if (!fields.host) return bad("a WebSocket upgrade needs a Host header");
  if (fields.repeated_host) return bad("the request has more than one Host header");
  if (!list_names(fields.connection, "upgrade")) {
    return bad("a WebSocket upgrade needs \"Connection: Upgrade\"");
  }
  if (fields.repeated_key) return bad("the request has more than one Sec-WebSocket-Key");
  if (!is_websocket_key(fields.key)) return bad("the Sec-WebSocket-Key is not 16 bytes in base64");
  if (!fields.version) return bad("a WebSocket upgrade needs a Sec-WebSocket-Version");
  // Compared as text, so "013" is refused too. This refusal alone carries an extra header, which
  // tells the client the version to retry with.
  if (*fields.version != "13") {
    Answer refusal = stream_error_answer(426, "only WebSocket version 13 is spoken here");
    refusal.headers.push_back({"Sec-WebSocket-Version", "13"});
    return refusal;
  }
  return std::nullopt;
}

}  // namespace quorvant::local_api
