/*
 * Runs a real nginx as a child process to compare against, serving one fixed document from a
 * temporary folder. The constructor works in a strict order: write the document, pick a port,
 * write a configuration naming that port, start nginx, then wait until it accepts connections.
 * nginx_serving() wraps this for callers that can do without nginx, turning a failure into null.
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "process_cpu.h"
#include "status_client.h"

namespace fs = std::filesystem;
using quorvant::testing::ChildProcess;

namespace {

// QUORVANT_BENCH_NGINX, else where Debian puts it; empty when absent.
fs::path find_nginx() {
  // The variable wins without a check that the file exists. Set but empty, it gives an empty path,
  // which the constructor treats as no nginx at all.
  if (const char* given = std::getenv("QUORVANT_BENCH_NGINX")) return given;
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

// A port that was free a moment ago.
unsigned short free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 makes the kernel choose a free port, and getsockname() tells which. The
  // socket is closed before returning so that nginx can bind the port itself.
  sockaddr_in address = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts_connections(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  const bool open = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return open;
}

// Static files with no log, no keep-alive, sendfile: a plain production setup.
std::string config(const fs::path& folder, unsigned short port) {
  std::ostringstream text;
  // Without a daemon or a master, the process we start is the one that serves, so the child's pid
  // is the right one for cpu_seconds().
  text << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
       << "pid " << (folder / "nginx.pid").string() << ";\n"
       << "error_log " << (folder / "error.log").string() << ";\n"
       << "events { worker_connections 1024; }\n"
       << "http {\n  access_log off;\n  sendfile on;\n  tcp_nodelay on;\n"
       << "  keepalive_timeout 0;\n  default_type application/json;\n"
       << "  client_body_temp_path " << (folder / "body").string() << ";\n"
       << "  server {\n    listen 127.0.0.1:" << port << ";\n"
       << "    root " << (folder / "www").string() << ";\n  }\n}\n";
  return text.str();
}

}  // namespace

NginxServer::NginxServer(const std::string& body) {
  const fs::path nginx = find_nginx();
  if (nginx.empty()) throw std::runtime_error("nginx is not installed");
  // The configuration's root is www, so GET /status maps to this file. The name has no extension,
  // so nginx falls back on default_type for its content type.
  folder_.write("www/status", body);
  port_ = free_port();
  const fs::path conf = folder_.write("nginx.conf", config(folder_.path(), port_));
  nginx_ = std::make_unique<ChildProcess>(
      nginx, std::vector<std::string>{"-p", folder_.path().string() + "/", "-c", conf.string()});
  // Up to 100 tries 20 ms apart, so about 2 seconds. The loop ends on success or on running out of
  // tries, and the check after it tells which.
  for (int tries = 0; tries < 100 && !accepts_connections(port_); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!accepts_connections(port_)) throw std::runtime_error("nginx does not accept connections");
}

double NginxServer::cpu_seconds() const {
  return process_cpu_seconds(nginx_->pid());
}

std::unique_ptr<NginxServer> nginx_serving(const std::string& answer) {
  try {
    // Skips the four characters of the blank line that ends the head: after "HTTP/1.1 200 OK" it
    // is found at 15 and the body starts at 19. The answer must contain that line.
    return std::make_unique<NginxServer>(answer.substr(answer.find("\r\n\r\n") + 4));
  } catch (const std::exception&) {
    return nullptr;
  }
}
