#pragma once

#include <string>
#include <string_view>

#include "backend/http_message.h"
#include "base/json.h"

namespace quorvant::backend {

// The wire form of the backend requests and the reading of their answers.

// {"status": "online", "current_session_id": null, "telemetry": ..., "app_version": ...},
// NaN and infinities written as 0.0.
std::string telemetry_body(const Json& telemetry, std::string_view app_version);

// {"rig_id": ...}: the body of the session requests.
std::string rig_body(std::string_view rig_id);

// "?rig_id=..&track=..&car=..", each value percent-encoded, empty ones kept.
std::string status_query(std::string_view rig_id, std::string_view track_name,
                         std::string_view car_name);

// Throws HttpError for a status from 400 to 599, naming the status, its
// reason phrase and `url`.
void check_status(const HttpResponse& response, std::string_view url);

// The answer's body as a JSON object. Throws HttpError when it is not JSON
// (a document nested deeper than kMaxJsonDepth included) or not an object.
Json answer_object(const HttpResponse& response, std::string_view url);

}  // namespace quorvant::backend
