// The backend's session status answer: its body read as the backend client
// reads it, then checked and converted as a sync applies it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "backend/backend_requests.h"
#include "backend/http_message.h"
#include "session/session_status_reply.h"

using namespace quorvant;
using namespace quorvant::backend;
using namespace quorvant::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HttpResponse response;
  response.status = 200;
  response.reason = "OK";
  response.body.assign(reinterpret_cast<const char*>(data), size);
  try {
    const Json reply = answer_object(response, "http://backend/session/status");
    read_session_status_reply(reply, 1.7e9);
  } catch (const std::runtime_error&) {
    // Not JSON, not an object, or a field of the wrong kind: the sync fails.
  }
  return 0;
}
