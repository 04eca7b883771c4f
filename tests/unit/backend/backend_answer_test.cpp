/*
 * Checks how answer_object treats a body that is too deep, not JSON, or JSON of the wrong kind, by
 * comparing the text of the HttpError it throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "backend/backend_requests.h"

using namespace quorvant;
using namespace quorvant::backend;

namespace {

constexpr const char* kUrl = "http://127.0.0.1:3008/api/daemon/session/status";

HttpResponse ok(std::string body) {
  return HttpResponse{.status = 200, .reason = "OK", .headers = {}, .body = std::move(body)};
}

// A session status answer whose "session_max_laps" is `depth` arrays deep.
std::string answer_with_deep_laps(int depth) {
  return R"({"has_active_session": true, "session_limits": {"session_max_laps": )" +
         std::string(depth, '[') + "1" + std::string(depth, ']') + "}}";
}

// Empty when nothing is thrown, which matches no expected message and so fails the test.
std::string failure_of(const HttpResponse& response) {
  try {
    answer_object(response, kUrl);
  } catch (const HttpError& error) {
    return error.what();
  }
  return "";
}

TEST(BackendAnswer, ADeepAnswerFailsLikeOneThatIsNoJson) {
  // The answer itself is one level, its limits a second: 62 more stay within 64.
  EXPECT_NO_THROW(answer_object(ok(answer_with_deep_laps(62)), kUrl));
  const std::string not_json = std::string("Answer from ") + kUrl + " is not JSON";
  // 63 arrays plus the two objects make 65 levels, one over the limit; 1e999 is well-formed but
  // overflows a double.
  for (const auto& body :
       {answer_with_deep_laps(63), answer_with_deep_laps(100'000), std::string(),
        std::string("<html>Bad gateway</html>"), std::string(R"({"a": 1e999})")}) {
    EXPECT_EQ(failure_of(ok(body)), not_json) << body.substr(0, 80);
  }
  // This body parses, so the complaint is about its type instead.
  EXPECT_EQ(failure_of(ok("[1]")), std::string("Answer from ") + kUrl + " is not a JSON object");
}

}  // namespace
