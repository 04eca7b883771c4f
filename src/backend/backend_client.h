#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend_timeouts.h"
#include "backend/http_message.h"
#include "core/backend_api.h"
#include "core/logging.h"
#include "core/settings.h"

namespace quorvant::backend {

// The backend API client over plain HTTP: one fresh connection per request,
// no retry, no pool, no state between requests, so any thread may call it at
// any time. The base URL is used verbatim (a trailing slash gives a double
// slash); an "https" base fails every request, since we ship no TLS.
class BackendClient final : public core::BackendApi {
 public:
  BackendClient(const core::Settings& settings, core::Logger daemon_log,
                BackendTimeouts timeouts = {});

  void post_telemetry(const std::string& rig_id, const Json& telemetry) override;
  void post_lap(const std::string& rig_id, const Json& lap_payload) override;
  void post_session_event(const std::string& event, const std::string& rig_id) override;
  void post_session_advance(const std::string& rig_id) override;
  void post_session_missed(const std::string& rig_id) override;
  Json get_session_status(const std::string& rig_id, const std::string& track_name,
                          const std::string& car_name) override;

 private:
  struct Answer {
    std::string url;
    HttpResponse response;
  };

  // Sends one request to the base URL followed by `path`; throws HttpError.
  Answer send(std::string method, std::string_view path, std::vector<HttpHeader> headers,
              std::string body, std::chrono::milliseconds timeout) const;

  // A POST with a JSON body whose error statuses count as failures.
  Answer post_json(std::string_view path, std::vector<HttpHeader> headers, std::string body,
                   std::chrono::milliseconds timeout) const;

  core::Settings settings_;
  core::Logger log_;
  BackendTimeouts timeouts_;
};

}  // namespace quorvant::backend
