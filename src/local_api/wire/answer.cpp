/*
 * Builds answers as plain values and turns their status line and headers into text; nothing is
 * sent here. The JSON builders all go through json_answer and so share its headers, while the
 * others set their own. answer_head leaves the body out, whether it is ready or still to be built.
 */
#include "local_api/wire/answer.h"

#include <fmt/format.h>

#include <boost/beast/http/status.hpp>

#include "core/json_writer.h"

namespace quorvant::local_api {

namespace {

std::string standard_reason(unsigned status) {
  // A number Beast does not know maps to its unknown status, which has a text too, so this does
  // not fail.
  return std::string(
      boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(status)));
}

}  // namespace

Answer bare_answer(unsigned status) {
  Answer answer;
  answer.status = status;
  return answer;
}

Answer json_answer(std::string body) {
  Answer answer;
  answer.headers = {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", "*"}};
  answer.body = std::move(body);
  return answer;
}

Answer late_json_answer(std::function<BodyPieces()> build) {
  // The body stays empty and build is only stored, not run, so its cost falls when the body is
  // wanted.
  Answer answer = json_answer({});
  answer.late_body = std::move(build);
  return answer;
}

Answer json_error_answer(unsigned status, std::string_view reason) {
  std::string body = "{\"error\": ";
  core::append_json_string(body, reason);
  body += '}';
  Answer answer = json_answer(std::move(body));
  // Set after json_answer, which leaves the status at Answer's default.
  answer.status = status;
  return answer;
}

Answer success_answer() {
  return json_answer(R"({"success": true})");
}

Answer preflight_answer(bool allow_authorization) {
  Answer answer;
  // A reason set here takes the place of the standard text in answer_head.
  answer.reason = "ok";
  answer.headers = {{"Access-Control-Allow-Origin", "*"},
                    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                    {"Access-Control-Allow-Headers",
                     allow_authorization ? "X-Requested-With, Content-type, Authorization"
                                         : "X-Requested-With, Content-type"}};
  return answer;
}

Answer error_page(unsigned status, std::string_view explanation) {
  const std::string title = fmt::format("{} {}", status, standard_reason(status));
  Answer answer;
  answer.status = status;
  answer.body = fmt::format(
      "<!DOCTYPE html>\n<html><head><title>{0}</title></head>"
      "<body><h1>{0}</h1><p>{1}</p></body></html>\n",
      title, explanation);
  // Needs the finished body: the length is counted in bytes from it.
  answer.headers = {{"Connection", "close"},
                    {"Content-Type", "text/html;charset=utf-8"},
                    {"Content-Length", std::to_string(answer.body.size())}};
  return answer;
}

std::string answer_head(const Answer& answer, std::string_view server, std::string_view date) {
  // An empty reason means the standard one, so 404 gives "HTTP/1.0 404 Not Found".
  std::string head = fmt::format(
      "HTTP/1.0 {} {}\r\nServer: {}\r\nDate: {}\r\n", answer.status,
      answer.reason.empty() ? standard_reason(answer.status) : answer.reason, server, date);
  // Written in the order they were added and with nothing filled in: a json_answer gets no
  // Content-Length unless its caller adds one.
  for (const auto& header : answer.headers) {
    head += fmt::format("{}: {}\r\n", header.name, header.value);
  }
  // The blank line ends the head, and is written even when there are no headers.
  head += "\r\n";
  return head;
}

}  // namespace quorvant::local_api
