#include "local_api/stream/stream_answers.h"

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

}  // namespace quorvant::local_api
