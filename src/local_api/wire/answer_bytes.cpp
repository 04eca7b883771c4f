/*
 * Turns an Answer into the parts that are sent and writes the line that reports a failed request.
 * answer_bytes() runs a late build first, then makes the head and takes over the body.
 */
#include "local_api/wire/answer_bytes.h"

#include <fmt/format.h>

#include <exception>

namespace quorvant::local_api {

std::size_t AnswerBytes::size() const {
  std::size_t total = 0;
  for_each_part([&total](std::string_view part) { total += part.size(); });
  return total;
}

AnswerBytes answer_bytes(Answer answer, std::string_view date, std::ostream& errors,
                         const boost::asio::ip::tcp::endpoint& client) {
  AnswerBytes bytes;
  if (answer.late_body) {
    try {
      // When the build throws, this assignment never happens, so `pieces` stays empty while the
      // status stays as it was.
      bytes.pieces = answer.late_body();
    } catch (const std::exception& failure) {
      report_request_failure(errors, client, failure.what());
    } catch (...) {
      report_request_failure(errors, client, "unknown failure");
    }
  }
  // Made before the body is moved out, as answer_head() takes the whole answer.
  bytes.head = answer_head(answer, kServerName, date);
  bytes.body = std::move(answer.body);
  return bytes;
}

void report_request_failure(std::ostream& errors, const boost::asio::ip::tcp::endpoint& client,
                            std::string_view what) {
  errors << fmt::format("Local telemetry API: request from {}:{} failed: {}\n",
                        client.address().to_string(), client.port(), what)
         << std::flush;
}

}  // namespace quorvant::local_api
