#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "local_api/command_endpoint.h"
#include "local_api/local_api_services.h"
#include "local_api/setup_endpoint.h"
#include "local_api/status/status_document.h"
#include "local_api/wire/answer.h"
#include "local_api/wire/request_head.h"
#include "local_api/write_gate.h"
#include "platform/clock.h"

namespace quorvant::local_api {

// `DaemonHTTPRequestHandler`: the request handler of the local telemetry API.
// It knows OPTIONS (any path), GET "/status" and "/metrics" and POST "/command" and
// "/setup"; paths are compared whole, query string included. Every other
// method is answered 501. Runs on the server thread only.
class DaemonHTTPRequestHandler {
 public:
  explicit DaemonHTTPRequestHandler(const LocalApiServices& services);

  // True when the answer depends on a request body (POST "/command" and
  // "/setup"); the server reads a body for these requests only, and only for
  // them a Content-Length that is not a non-negative integer ends the request
  // without an answer. Every other request is routed on its method and path
  // alone and answered as if it had no body.
  bool reads_body(const RequestHead& head) const;

  // The refusal of a request that reads a body, decided on its head alone
  // before any body is read (the venue key's lock on the writes), or
  // nullopt when it goes on. `client_address` is the peer's IP address.
  std::optional<Answer> refusal_before_body(const RequestHead& head,
                                            const std::string& client_address);

  // The answer to the request `head`. `body` is what arrived of the body for
  // a request that reads one, else empty. The answer to GET "/status" builds
  // its document after its head has gone out.
  Answer handle(const RequestHead& head, std::string_view body);

  // The status document, whose writers and texts the stream shares.
  StatusDocument& status_document() { return status_; }

 private:
  Answer route(const RequestHead& head, std::string_view body);
  void count(const RequestHead& head, const Answer& answer);
  Answer get(const RequestHead& head);
  // The status document's pieces, their build timed for the metrics.
  BodyPieces timed_status_pieces();
  Answer post(const RequestHead& head, std::string_view body);

  StatusDocument status_;
  CommandEndpoint command_;
  SetupEndpoint setup_;
  platform::Clock& clock_;
  WriteGate gate_;
};

}  // namespace quorvant::local_api
