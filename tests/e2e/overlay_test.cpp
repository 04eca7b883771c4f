#include <map>
#include <thread>

#include "event_stream_client.h"
#include "headless_chromium.h"
#include "rig_test.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

// What the page shows, read from its elements as a person would see them.
constexpr char kReadings[] = R"(
  const text = (id) => document.getElementById(id).textContent;
  const player = document.querySelector("#track .car.player");
  const shown = {
    speed: text("speed"), gear: text("gear"), lap: text("lap"), time: text("time-remaining"),
    player: player ? player.style.left : null,
    cars: document.querySelectorAll("#track .car").length,
    seq: document.body.dataset.seq || null,
    transport: document.body.dataset.transport, link: text("link"),
  };
  shown.live = /^\d+$/.test(shown.speed) && /^(R|N|\d+)$/.test(shown.gear) &&
      /^\d+$/.test(shown.lap) && /^\d+:\d\d$/.test(shown.time) && shown.player !== null;
  return shown;
)";

// The port in http.server's "Serving HTTP on 127.0.0.1 port N" line.
int serving_port(const std::string& output) {
  const std::string marker = " port ";
  const auto at = output.find(marker);
  if (at == std::string::npos) throw std::runtime_error("no port in: " + output);
  return std::stoi(output.substr(at + marker.size()));
}

class OverlayPage : public RigTest {
 protected:
  // Reads the page until `wanted` holds for what it shows; the last reading.
  Json wait_for_page(HeadlessChromium& browser, const std::function<bool(const Json&)>& wanted,
                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    Json shown = browser.run(kReadings);
    while (!wanted(shown) && Clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      shown = browser.run(kReadings);
    }
    return shown;
  }
};

// The sample overlay, served from its own origin, subscribes to the daemon's
// stream with each transport and shows the emulator's race as it goes on.
TEST_F(OverlayPage, ShowsTheLiveRaceInHeadlessChromiumOverBothTransports) {
  std::string missing;
  const auto programs = HeadlessChromium::find_programs(missing);
  ASSERT_TRUE(programs.has_value()) << "not installed: " << missing;

  start_backend();
  const Json limits = {{"session_max_minutes", 5},
                       {"session_max_laps", nullptr},
                       {"session_grace_period_finish_lap", true}};
  add_drivers({{{"name", "Ana"}, {"session_limits", limits}}});
  start_sim({"--lap-seconds", "6"});
  start_daemon("rig-overlay");
  {
    EventStreamClient probe("/stream");
    if (probe.status() == 404) GTEST_SKIP() << "GET /stream answers 404: no stream to show";
  }
  enter_car(limits);
  ASSERT_TRUE(eventually([&] { return status()["session_timer_started"] == true; }, 20s));

  // A plain static server on a port of its own: another origin than the daemon's.
  const std::filesystem::path pages = std::filesystem::path(QUORVANT_SOURCE_DIR) / "tools/overlay";
  ChildProcess server(QUORVANT_PYTHON3, {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                         "--directory", pages.string()});
  ASSERT_TRUE(server.wait_for_output("Serving HTTP on", 10s)) << server.errors();
  const std::string page = "http://127.0.0.1:" + std::to_string(serving_port(server.output()));

  HeadlessChromium browser(*programs);
  // The page names the transport its messages came by.
  const std::map<std::string, std::string> transports = {{"sse", "Server-Sent Events: snapshot"},
                                                         {"ws", "WebSocket: snapshot"}};
  for (const auto& [transport, link] : transports) {
    SCOPED_TRACE(transport);
    browser.open(page + "/index.html?transport=" + transport);
    const Json first = wait_for_page(
        browser, [](const Json& shown) { return shown["live"] == true; }, 20s);
    ASSERT_EQ(first["live"], true) << first.dump();
    EXPECT_EQ(first["transport"], transport);
    EXPECT_TRUE(first["link"].get<std::string>().starts_with(link)) << first.dump();
    EXPECT_GE(first["cars"].get<int>(), 1);

    // The race goes on: the car moves round the lap and the clock runs down.
    const Json later = wait_for_page(
        browser,
        [&](const Json& shown) {
          return shown["live"] == true && shown["seq"] != first["seq"] &&
                 shown["player"] != first["player"] && shown["time"] != first["time"];
        },
        20s);
    EXPECT_NE(later["seq"], first["seq"]) << later.dump();
    EXPECT_NE(later["player"], first["player"]) << later.dump();
    EXPECT_NE(later["time"], first["time"]) << later.dump();
  }
}

}  // namespace
