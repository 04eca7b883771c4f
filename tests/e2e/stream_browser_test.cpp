// The stream as a browser meets it: headless Chromium's own EventSource and
// WebSocket against the real daemon.
#include <memory>
#include <thread>
#include <vector>

#include "event_stream_client.h"
#include "headless_chromium.h"
#include "rig_test.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

// The daemon's cap of open streams.
constexpr int kMaxStreams = 32;

class StreamInBrowser : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    std::string missing;
    programs_ = HeadlessChromium::find_programs(missing);
    ASSERT_TRUE(programs_.has_value()) << "not installed: " << missing;
    start_daemon("rig-browser");
    browser_.emplace(*programs_);
    // A page of the daemon's own origin to run the scripts in.
    browser_->open("http://127.0.0.1:3009/status");
  }

  // Runs `script` until what it returns is true, or `timeout`; the last answer.
  Json wait_in_page(const std::string& script, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    Json answer = browser_->run(script);
    while (answer != true && Clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      answer = browser_->run(script);
    }
    return answer;
  }

  std::optional<HeadlessChromium::Programs> programs_;
  std::optional<HeadlessChromium> browser_;
};

TEST_F(StreamInBrowser, AnEventSourcePastTheCapComesBackByItselfOnceAPlaceFrees) {
  std::vector<std::unique_ptr<EventStreamClient>> open;
  for (int i = 0; i < kMaxStreams; ++i) {
    open.push_back(std::make_unique<EventStreamClient>("/stream?fields=is_connected&hz=1"));
    ASSERT_EQ(open.back()->messages(1, 5s).size(), 1u);
  }
  browser_->run(R"(
    window.seen = {busy: null, messages: 0};
    const source = new EventSource("/stream?fields=is_connected");
    source.addEventListener("busy", (event) => (seen.busy = JSON.parse(event.data).error));
    source.onmessage = () => seen.messages++;
    return true;
  )");
  ASSERT_EQ(wait_in_page("return seen.busy === 'too many streams are open';", 5s), true);
  std::this_thread::sleep_for(3500ms);  // it has come back at least once meanwhile, still busy
  EXPECT_EQ(browser_->run("return seen.messages;"), 0);
  open.pop_back();
  const auto freed = Clock::now();
  EXPECT_EQ(wait_in_page("return seen.messages >= 2;", 8s), true);
  EXPECT_LT(Clock::now() - freed, 6s);  // within its retry of 3 s, and a message or two
}

TEST_F(StreamInBrowser, AWebSocketSeesACleanClose1001WhenTheDaemonStops) {
  browser_->run(R"(
    window.seen = {messages: 0, closed: null};
    const socket = new WebSocket("ws://127.0.0.1:3009/stream?fields=is_connected");
    socket.onmessage = () => seen.messages++;
    socket.onclose = (event) =>
        (seen.closed = {code: event.code, clean: event.wasClean, reason: event.reason});
    return true;
  )");
  ASSERT_EQ(wait_in_page("return seen.messages >= 1;", 5s), true);
  const auto stopping = Clock::now();
  stop_daemon();
  EXPECT_LT(Clock::now() - stopping, 3s);
  const Json closed = browser_->run("return seen.closed;");
  ASSERT_TRUE(closed.is_object()) << closed.dump();
  EXPECT_EQ(closed["code"], 1001);
  EXPECT_EQ(closed["clean"], true);
  EXPECT_EQ(closed["reason"], "the daemon is stopping");
}

}  // namespace
