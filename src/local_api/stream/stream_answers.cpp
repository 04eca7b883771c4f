#include "local_api/stream/stream_answers.h"

#include "core/json_writer.h"

namespace quorvant::local_api {

Answer stream_error_answer(unsigned status, std::string_view reason) {
  std::string body = "{\"error\": ";
  core::append_json_string(body, reason);
  body += '}';
  Answer answer = json_answer(std::move(body));
  answer.status = status;
  return answer;
}

Answer event_stream_answer() {
  Answer answer;
  answer.headers = {{"Content-Type", "text/event-stream"},
                    {"Cache-Control", "no-store"},
                    {"Access-Control-Allow-Origin", "*"}};
  return answer;
}

}  // namespace quorvant::local_api
