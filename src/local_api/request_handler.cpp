#include "local_api/request_handler.h"

#include "core/metrics.h"
#include "local_api/metrics_text.h"

namespace quorvant::local_api {

DaemonHTTPRequestHandler::DaemonHTTPRequestHandler(const LocalApiServices& services)
    : status_(services.state, services.snapshots, services.env, services.clock),
      command_(services.state, services.env, services.commands, services.kicks, services.workers,
               services.logger),
      setup_(services.env, services.logger),
      clock_(services.clock),
      gate_(services.env, services.clock, services.logger) {}

bool DaemonHTTPRequestHandler::reads_body(const RequestHead& head) const {
  // A new POST route that needs its body must be added here as well as in post(); otherwise it is
  // handled with an empty one.
  return head.method == "POST" && (head.target == "/command" || head.target == "/setup");
}

std::optional<Answer> DaemonHTTPRequestHandler::refusal_before_body(
    const RequestHead& head, const std::string& client_address) {
  if (!reads_body(head)) return std::nullopt;
  std::optional<Answer> refusal = gate_.refusal(head, client_address);
  if (refusal) count(head, *refusal);
  return refusal;
}

void DaemonHTTPRequestHandler::count(const RequestHead& head, const Answer& answer) {
  core::metrics()
      .http_requests(core::http_path_label(head.target), core::http_status_label(answer.status))
      .add();
}

Answer DaemonHTTPRequestHandler::handle(const RequestHead& head, std::string_view body) {
  Answer answer = route(head, body);
  count(head, answer);
  return answer;
}

Answer DaemonHTTPRequestHandler::route(const RequestHead& head, std::string_view body) {
  if (head.method == "OPTIONS") return preflight_answer(gate_.is_locked());
  if (head.method == "GET") return get(head);
  if (head.method == "POST") return post(head, body);
  Answer refusal = error_page(501, "The method is not supported by this server.");
  if (head.method == "HEAD") refusal.body.clear();  // a HEAD answer never carries a body
  return refusal;
}

Answer DaemonHTTPRequestHandler::get(const RequestHead& head) {
  if (head.target == "/metrics") return metrics_answer(core::metrics());
  if (head.target != "/status") return bare_answer(404);
  return late_json_answer([this] { return timed_status_pieces(); });
}

BodyPieces DaemonHTTPRequestHandler::timed_status_pieces() {
  const std::int64_t started = clock_.monotonic_ns();
  BodyPieces pieces = status_.pieces();
  core::metrics().status_duration.observe_ns(clock_.monotonic_ns() - started);
  return pieces;
}

Answer DaemonHTTPRequestHandler::post(const RequestHead& head, std::string_view body) {
  if (head.target == "/command") return command_.handle(body);
  if (head.target == "/setup") return setup_.handle(body);
  return bare_answer(404);
}

}  // namespace quorvant::local_api
