#include "local_api/stream/stream_answers.h"

#include "core/json_writer.h"

namespace quorvant::local_api {

Answer stream_error_answer(unsigned status, std::string_view reason) {
  return json_error_answer(status, reason);
}

Answer event_stream_answer() {
  Answer answer;
  answer.headers = {{"Content-Type", "text/event-stream"},
                    {"Cache-Control", "no-store"},
                    {"Access-Control-Allow-Origin", "*"}};
  return answer;
}

Answer busy_event_stream_answer(std::string_view why) {
  Answer answer = event_stream_answer();
  answer.body = "retry: 3000\n\nevent: busy\ndata: {\"error\": ";
  core::append_json_string(answer.body, why);
  answer.body += "}\n\n";
  return answer;
}

}  // namespace quorvant::local_api
