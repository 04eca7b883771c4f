// The venue key against a browser: a page of another origin cannot make the
// visitor's browser run a command with a "simple" request, while the venue's
// own page, which sends the key, can.
#include <filesystem>
#include <fstream>

#include "headless_chromium.h"
#include "rig_test.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

constexpr char kKey[] = "venue-key-0123456789";
constexpr char kCommandLine[] = "Local Command via Overlay (or Mobile): ";

// Posts a command from the page: as a form would (text/plain, no preflight,
// an opaque answer), or with the venue key (a preflight, then a readable
// answer). What came back, as far as the page may read it.
std::string page_post(const std::string& command, bool with_key) {
  const std::string headers =
      with_key ? std::string(R"({"Content-Type": "application/json", "Authorization": "Bearer )") +
                     kKey + R"("})"
               : R"({"Content-Type": "text/plain"})";
  return std::string(R"(
    return fetch("http://127.0.0.1:3009/command", {
      method: "POST", mode: )") +
         (with_key ? "\"cors\"" : "\"no-cors\"") + R"(, headers: )" + headers +
         R"(, body: JSON.stringify({command: ")" + command + R"("})
    }).then(async (r) => r.type + " " + r.status + " " + await r.text(),
            (e) => "failed " + e);
  )";
}

// The port in http.server's "Serving HTTP on 127.0.0.1 port N" line.
int serving_port(const std::string& output) {
  const auto at = output.find(" port ");
  if (at == std::string::npos) throw std::runtime_error("no port in: " + output);
  return std::stoi(output.substr(at + 6));
}

class VenueKeyPage : public RigTest {};

TEST_F(VenueKeyPage, AnotherSitesSimpleRequestIsRefusedAndTheVenuesPageWithTheKeyRuns) {
  std::string missing;
  const auto programs = HeadlessChromium::find_programs(missing);
  ASSERT_TRUE(programs.has_value()) << "not installed: " << missing;

  std::filesystem::create_directories(home_.path() / ".quorvant");
  std::ofstream(home_.path() / ".quorvant" / "api-key") << kKey << "\n";
  start_backend();
  start_daemon("rig-key");

  TempDir site;
  std::ofstream(site.path() / "index.html") << "<!DOCTYPE html><title>a page</title>\n";
  ChildProcess server(QUORVANT_PYTHON3, {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                         "--directory", site.path().string()});
  ASSERT_TRUE(server.wait_for_output("Serving HTTP on", 10s)) << server.errors();
  HeadlessChromium browser(*programs);
  browser.open("http://127.0.0.1:" + std::to_string(serving_port(server.output())) + "/index.html");

  // The stranger's request reaches the daemon (the browser sends it without
  // asking) and is refused there; the page cannot even read the answer.
  EXPECT_EQ(browser.run(page_post("from_a_stranger", false)), "opaque 0 ");
  // The venue's page: the preflight lets the header through, the command runs.
  EXPECT_EQ(browser.run(page_post("from_the_venue", true)), R"(cors 200 {"success": true})");
  ASSERT_TRUE(eventually([&] { return count_lines(*daemon_, kCommandLine) == 1; }, 5s));
  EXPECT_EQ(count_lines(*daemon_, std::string(kCommandLine) + "from_the_venue"), 1);
  EXPECT_EQ(count_lines(*daemon_, std::string(kCommandLine) + "from_a_stranger"), 0);
  EXPECT_EQ(count_lines(*daemon_, kKey), 0) << "the key is never logged";
}

}  // namespace
