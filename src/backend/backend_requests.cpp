#include "backend/backend_requests.h"

#include <fmt/format.h>

#include "backend/percent_encoding.h"
#include "core/json_parse.h"
#include "core/json_writer.h"

namespace quorvant::backend {

std::string telemetry_body(const Json& telemetry, std::string_view app_version) {
  std::string out = R"({"status": "online", "current_session_id": null, "telemetry": )";
  core::append_json(out, telemetry);
  out += R"(, "app_version": )";
  core::append_json_string(out, app_version);
  out += '}';
  return out;
}

std::string rig_body(std::string_view rig_id) {
  std::string out = R"({"rig_id": )";
  core::append_json_string(out, rig_id);
  out += '}';
  return out;
}

// Encoding each value keeps the separators unambiguous: a track named "A&B" goes out as
// "track=A%26B" and cannot start a new parameter.
std::string status_query(std::string_view rig_id, std::string_view track_name,
                         std::string_view car_name) {
  return "?rig_id=" + percent_encode_component(rig_id) +
         "&track=" + percent_encode_component(track_name) +
         "&car=" + percent_encode_component(car_name);
}

void check_status(const HttpResponse& response, std::string_view url) {
  if (response.status < 400 || response.status > 599) return;
  const char* kind = response.status < 500 ? "Client" : "Server";
  throw HttpError(
      HttpFailure::error_status,
      fmt::format("{} {} Error: {} for url: {}", response.status, kind, response.reason, url));
}

Json answer_object(const HttpResponse& response, std::string_view url) {
  Json answer;
  try {
    answer = core::parse_outside_json(response.body);
  } catch (const core::JsonParseError&) {
    // Too deep reads like unparsable: the same one failure line.
    throw HttpError(HttpFailure::bad_answer, fmt::format("Answer from {} is not JSON", url));
  }
  if (!answer.is_object())
    throw HttpError(HttpFailure::bad_answer,
                    fmt::format("Answer from {} is not a JSON object", url));
  return answer;
}

}  // namespace quorvant::backend
