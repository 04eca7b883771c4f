/*
 * Turns the daemon's events into HTTP requests to the backend, one exchange per call, and records
 * each outcome in a BackendTally. The public methods choose path, body and timeout; send()
 * performs the exchange, and post_json() adds the JSON content type and the status check. The post
 * methods catch standard exceptions, so a backend that is down does not disturb their caller.
 * get_session_status also tallies a failure but rethrows it, since its caller needs the reply.
 * Calls are synchronous: each returns after its exchange has ended or failed.
 */
#include "backend/backend_client.h"

#include <fmt/format.h>

#include <utility>

#include "backend/backend_requests.h"
#include "backend/backend_tally.h"
#include "backend/http_exchange.h"
#include "core/json_truth.h"
#include "core/json_writer.h"

namespace quorvant::backend {

namespace {

const HttpHeader kJsonContent{"Content-Type", "application/json"};

HttpHeader rig_header(const std::string& rig_id) {
  return {"x-rig-id", rig_id};
}

// The text of an answer's value for a log line: strings as they are.
std::string display_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : core::to_json_text(value);
}

}  // namespace

BackendClient::BackendClient(const core::Settings& settings, core::Logger daemon_log,
                             BackendTimeouts timeouts)
    : settings_(settings), log_(std::move(daemon_log)), timeouts_(timeouts) {}

BackendClient::Answer BackendClient::send(std::string method, std::string_view path,
                                          std::vector<HttpHeader> headers, std::string body,
                                          std::chrono::milliseconds timeout) const {
  // The base URL and the path are joined without a separator, so each path brings its own leading
  // slash.
  HttpRequest request{std::move(method), settings_.rest_api_url + std::string(path),
                      std::move(headers), std::move(body)};
  HttpResponse response = exchange_http(request, timeout);
  // The URL is moved out only after the exchange has used the request; callers pass it on to the
  // checks of the answer.
  return {std::move(request.url), std::move(response)};
}

BackendClient::Answer BackendClient::post_json(std::string_view path,
                                               std::vector<HttpHeader> headers, std::string body,
                                               std::chrono::milliseconds timeout) const {
  // Added here for each caller, so they pass only their own headers; post_telemetry goes through
  // send() directly and has to list it itself.
  headers.push_back(kJsonContent);
  Answer answer = send("POST", path, std::move(headers), std::move(body), timeout);
  check_status(answer.response, answer.url);
  return answer;
}

// Goes through send() and not post_json(), so an error status such as 500 is tallied as an answer
// with that status and does not become a failure. Only an exception counts as failed, and it
// leaves no log line.
void BackendClient::post_telemetry(const std::string& rig_id, const Json& telemetry) {
  BackendTally tally(core::BackendKind::telemetry);
  try {
    // The status is not looked at (but counted): the next post comes half a second later.
    tally.answered(send("POST", "/telemetry", {rig_header(rig_id), kJsonContent},
                        telemetry_body(telemetry, settings_.app_version), timeouts_.telemetry)
                       .response.status);
  } catch (const std::exception& e) {
    // Telemetry posts fail silently: the backend is often simply not up yet.
    tally.failed(e);
  }
}

void BackendClient::post_lap(const std::string& rig_id, const Json& lap_payload) {
  BackendTally tally(core::BackendKind::lap);
  try {
    // The status reaches the tally only if post_json returns. When its check throws, answered() is
    // skipped and the handler records a failure instead, so one call is not tallied both ways.
    tally.answered(
        post_json("/laps", {rig_header(rig_id)}, core::to_json_text(lap_payload), timeouts_.lap)
            .response.status);
    log_.info("Lap successfully submitted to Local API.");
  } catch (const std::exception& e) {
    tally.failed(e);
    log_.error(fmt::format("Failed to submit lap: {}", e.what()));
  }
}

void BackendClient::post_session_event(const std::string& event, const std::string& rig_id) {
  // Only "start" is tallied as a start; any other text counts as an end. The path uses the text as
  // given, so "start" posts to /session/start.
  BackendTally tally(event == "start" ? core::BackendKind::start : core::BackendKind::end);
  try {
    tally.answered(post_json("/session/" + event, {}, rig_body(rig_id), timeouts_.session_event)
                       .response.status);
    log_.info(fmt::format("Session {} event submitted.", event));
  } catch (const std::exception& e) {
    tally.failed(e);
    log_.error(fmt::format("Failed to submit session {} event: {}", event, e.what()));
  }
}

void BackendClient::post_session_advance(const std::string& rig_id) {
  BackendTally tally(core::BackendKind::advance);
  try {
    const Answer answer =
        post_json("/session/advance", {}, rig_body(rig_id), timeouts_.session_advance);
    // The reply is parsed before the answer is tallied, so a body that answer_object rejects
    // counts as a failure even when its status was good.
    const Json reply = answer_object(answer.response, answer.url);
    tally.answered(answer.response.status);
    const auto next = reply.find("next_driver");
    // A missing `next_driver` and one that is not truthy both mean the queue is empty. The end()
    // test comes first because the iterator may not be dereferenced without a match.
    if (next != reply.end() && core::json_truthy(*next)) {
      log_.info(fmt::format("Queue advanced \u2014 next driver session: {}", display_text(*next)));
    } else {
      log_.info("Queue advanced \u2014 no more drivers in queue.");
    }
  } catch (const std::exception& e) {
    tally.failed(e);
    log_.error(fmt::format("Failed to advance queue: {}", e.what()));
  }
}

void BackendClient::post_session_missed(const std::string& rig_id) {
  BackendTally tally(core::BackendKind::missed);
  try {
    tally.answered(post_json("/session/missed", {}, rig_body(rig_id), timeouts_.session_missed)
                       .response.status);
    log_.info("Missed session successful. Driver sent to back of queue.");
  } catch (const std::exception& e) {
    // The failure is tallied and logged but goes no further, so the caller cannot tell from this
    // call whether the driver was moved back.
    tally.failed(e);
    log_.error(fmt::format("Failed to post missed session: {}", e.what()));
  }
}

Json BackendClient::get_session_status(const std::string& rig_id, const std::string& track_name,
                                       const std::string& car_name) {
  BackendTally tally(core::BackendKind::status);
  try {
    const Answer answer =
        send("GET", "/session/status" + status_query(rig_id, track_name, car_name), {}, {},
             timeouts_.session_status);
    // Status first, then body: an error answer is reported by its status and its body is not
    // parsed as a reply.
    check_status(answer.response, answer.url);
    Json reply = answer_object(answer.response, answer.url);
    tally.answered(answer.response.status);
    return reply;
  } catch (const std::exception& e) {
    tally.failed(e);
    // Rethrows the same exception after tallying it, so the caller must handle a backend that is
    // down, an error status or an unusable body.
    throw;
  }
}

}  // namespace quorvant::backend
