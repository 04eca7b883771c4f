#pragma once

#include <optional>

#include "local_api/wire/answer.h"
#include "local_api/wire/request_head.h"

namespace quorvant::local_api {

// True when the request asks to become a WebSocket: a member of its Upgrade
// list ("name[/version]", on one line or several) is "websocket".
bool asks_for_websocket(const RequestHead& head);

// Our refusal of a WebSocket upgrade that Beast would refuse with its own
// answer, checked before Beast sees it: 400 for a malformed upgrade (not
// HTTP/1.1, no Host or two, no "upgrade" in the Connection list, a key that
// is not 16 bytes in base64 or two keys, no version), 426 with "Sec-WebSocket-Version: 13" for a
// version other than 13; nullopt when the upgrade is sound.
std::optional<Answer> upgrade_refusal(const RequestHead& head);

}  // namespace quorvant::local_api
