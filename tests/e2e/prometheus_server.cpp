/*
 * Starts a Prometheus process for a test and answers instant queries through its HTTP API. The
 * constructor picks a loopback port, writes the configuration and an empty data folder under the
 * given folder, launches the binary and polls its readiness endpoint. Queries reuse the same port.
 */
#include "prometheus_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "backend/http_exchange.h"
#include "backend/percent_encoding.h"
#include "base/json.h"

using namespace std::chrono_literals;
using quorvant::Json;
using quorvant::backend::exchange_http;

namespace {

// A loopback port free just now (the kernel's choice).
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed sin_port makes bind() let the kernel choose; getsockname() then reads the choice
  // back into the same struct.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free port for Prometheus");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

constexpr char kConfig[] = R"(global:
  scrape_interval: 1s
  scrape_timeout: 900ms
  evaluation_interval: 1s
scrape_configs:
  - job_name: rig
    static_configs:
      - targets: ["127.0.0.1:3009"]
)";

}  // namespace

PrometheusServer::PrometheusServer(const std::filesystem::path& folder) : port_(free_port()) {
  std::filesystem::create_directories(folder / "data");
  std::ofstream(folder / "prometheus.yml") << kConfig;
  process_.emplace(
      QUORVANT_PROMETHEUS_BINARY,
      std::vector<std::string>{"--config.file=" + (folder / "prometheus.yml").string(),
                               "--storage.tsdb.path=" + (folder / "data").string(),
                               "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                               "--log.level=warn"});
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    try {
      const auto ready = exchange_http(
          {"GET", "http://127.0.0.1:" + std::to_string(port_) + "/-/ready", {}, {}}, 1s);
      if (ready.status == 200) return;
    } catch (const std::exception&) {
      // not listening yet
    }
    // This wait is also the pause between tries: a process that has already exited ends the loop
    // at once instead of using up the 20 s.
    if (process_->wait_for_exit(100ms)) break;
  }
  throw std::runtime_error("Prometheus did not become ready:\n" + process_->errors());
}

std::optional<double> PrometheusServer::value(const std::string& query) const {
  const auto answer = exchange_http(
      {"GET",
       "http://127.0.0.1:" + std::to_string(port_) +
           "/api/v1/query?query=" + quorvant::backend::percent_encode_component(query),
       {},
       {}},
      3s);
  // Parsing comes before the status check, so a body that is not JSON throws from the parser, not
  // with the message below.
  const Json reply = Json::parse(answer.body);
  if (answer.status != 200 || reply.value("status", "") != "success") {
    throw std::runtime_error("Prometheus refused " + query + ": " + answer.body);
  }
  const Json& result = reply.at("data").at("result");
  if (result.empty()) return std::nullopt;
  // A vector sample's value is a pair such as [1700000000.5, "42"]: element 1 is the number as a
  // string, hence stod. Only the first series is read.
  return std::stod(result.at(0).at("value").at(1).get<std::string>());
}
