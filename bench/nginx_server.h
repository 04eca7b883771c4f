#pragma once

#include <memory>
#include <string>

#include "child_process.h"
#include "temp_dir.h"

// nginx serving fixed bytes as a static file at /status and closing each
// connection: the usual yardstick of a static file server. One process (no
// master), so its CPU is that of the serving loop.
class NginxServer {
 public:
  // Serves `body` (the document without the head) on a free port. Throws
  // when nginx is not installed or does not come up.
  explicit NginxServer(const std::string& body);

  unsigned short port() const { return port_; }
  // CPU seconds the nginx process has used so far.
  double cpu_seconds() const;

 private:
  quorvant::testing::TempDir folder_;
  unsigned short port_ = 0;
  std::unique_ptr<quorvant::testing::ChildProcess> nginx_;
};

// nginx serving the body of `answer` (a whole HTTP answer), or null when
// nginx is not there.
std::unique_ptr<NginxServer> nginx_serving(const std::string& answer);
