/*
 * Drives a headless Chromium through chromedriver's WebDriver interface over local HTTP.
 * find_programs() locates both programs, the constructor starts the driver, reads its port from
 * its output and opens a session, and open() and run() then work in that session. Each request
 * passes through call(), which turns an error status into an exception; the destructor ends the
 * session.
 */
#include "headless_chromium.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "backend/http_exchange.h"

using quorvant::Json;

namespace {

using namespace std::chrono_literals;

// Starting a browser can take a while on a busy machine.
constexpr auto kDriverTimeout = 60s;

// `name` on PATH, or nullopt.
std::optional<std::filesystem::path> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty PATH entry is skipped, so the current directory is not searched through one.
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The program named by `setting`, else `name` on PATH.
std::optional<std::filesystem::path> program(const char* setting, const std::string& name) {
  // An empty setting counts as unset. A given path is returned unchecked, so a wrong one shows up
  // when the program is started.
  if (const char* given = std::getenv(setting); given != nullptr && *given != '\0') {
    return std::filesystem::path(given);
  }
  return on_path(name);
}

// The port in chromedriver's "ChromeDriver was started successfully on port N." line.
int driver_port(const std::string& output) {
  const std::string marker = "started successfully on port ";
  const auto at = output.find(marker);
  if (at == std::string::npos) throw std::runtime_error("chromedriver did not start: " + output);
  // stoi stops at the full stop that ends the line: "port 41235." gives 41235.
  return std::stoi(output.substr(at + marker.size()));
}

}  // namespace

std::optional<HeadlessChromium::Programs> HeadlessChromium::find_programs(std::string& missing) {
  auto chromium = program("QUORVANT_CHROMIUM", "chromium");
  auto chromedriver = program("QUORVANT_CHROMEDRIVER", "chromedriver");
  // Left untouched when both programs are found; when both are absent, the second assignment wins
  // and chromedriver is named.
  if (!chromium) missing = "chromium (Debian's chromium, or QUORVANT_CHROMIUM)";
  if (!chromedriver) missing = "chromedriver (Debian's chromium-driver, or QUORVANT_CHROMEDRIVER)";
  if (!chromium || !chromedriver) return std::nullopt;
  return Programs{*chromium, *chromedriver};
}

HeadlessChromium::HeadlessChromium(const Programs& programs) {
  // Port 0: the driver picks a free one and names it.
  driver_.emplace(programs.chromedriver, std::vector<std::string>{"--port=0"});
  if (!driver_->wait_for_output("started successfully on port", 20s)) {
    throw std::runtime_error("chromedriver did not start: " + driver_->output() +
                             driver_->errors());
  }
  base_ = "http://127.0.0.1:" + std::to_string(driver_port(driver_->output()));

  // A browser that talks to nothing but the pages it is given.
  Json args = {"--headless",
               "--disable-gpu",
               "--disable-quic",
               "--no-first-run",
               "--disable-background-networking",
               "--disable-component-update",
               "--disable-sync",
               "--user-data-dir=" + profile_.path().string()};
  // Chromium's sandbox refuses to run as root.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  // Under alwaysMatch the driver must honour these options or refuse the session, so no other
  // browser is started instead.
  const Json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"goog:chromeOptions", {{"binary", programs.chromium.string()}, {"args", args}}}}}}}};
  session_ = call("POST", "/session", capabilities).at("sessionId").get<std::string>();
}

HeadlessChromium::~HeadlessChromium() {
  if (session_.empty()) return;
  try {
    // The null body makes call() send neither content nor a Content-Type. An exception that left
    // this destructor would end the process, hence the catch.
    call("DELETE", "/session/" + session_, nullptr);  // closes the browser
  } catch (const std::exception&) {
    // the driver goes with its process group anyway
  }
}

Json HeadlessChromium::call(const std::string& method, const std::string& path, const Json& body) {
  quorvant::backend::HttpRequest request{method, base_ + path, {}, ""};
  if (!body.is_null()) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = body.dump();
  }
  const auto response = quorvant::backend::exchange_http(request, kDriverTimeout);
  const Json answer = Json::parse(response.body);
  if (response.status != 200) {
    throw std::runtime_error("WebDriver " + method + " " + path + " answered " +
                             std::to_string(response.status) + ": " + response.body.substr(0, 500));
  }
  // WebDriver wraps its results in "value", so callers get the bare result, such as the object
  // holding "sessionId" for a new session.
  return answer.at("value");
}

void HeadlessChromium::open(const std::string& url) {
  // No page load strategy was requested, so the default applies and the driver answers once the
  // page has loaded.
  call("POST", "/session/" + session_ + "/url", {{"url", url}});
}

// The script runs as a function body: "return 1 + 1" gives 2, while a script without a return
// gives null. WebDriver requires "args" even when it is empty.
Json HeadlessChromium::run(const std::string& script) {
  return call("POST", "/session/" + session_ + "/execute/sync",
              {{"script", script}, {"args", Json::array()}});
}
